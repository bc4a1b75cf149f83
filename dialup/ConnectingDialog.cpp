// SPDX-License-Identifier: MIT
#include "dialup/ConnectingDialog.h"

#include "dialup/DialUpLink.h"
#include "gui/HandlerGuard.h"
#include "gui/WindowFront.h"
#include "ui_ConnectingDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>

namespace {

// Shows a dial's status line and passes the Cancel button on to the link. The constructor builds
// the fixed-size window with its picture and fonts; after that the caption, status and visibility
// change through the ConnectingView methods. The dialog decides nothing about the dial itself.
QPixmap connectPicture() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/connect.svg"));
    QPainter painter(&picture);
    svg.render(&painter, QRectF(0, 0, 32, 32));
    return picture;
}

QFont arialPixels(bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11); // sizes are designed in pixels, not points
    font.setBold(bold);
    return font;
}

} // namespace

ConnectingDialog::ConnectingDialog(DialUpLink& link, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::ConnectingDialog>()), m_link(link) {
    Q_INIT_RESOURCE(dialup); // the picture lives in this static library
    ui->setupUi(this);
    setFixedSize(309, 78);
    ui->pictureLabel->setPixmap(connectPicture());
    ui->statusLabel->setFont(arialPixels(true));
    ui->cancelButton->setFont(arialPixels(false));
    connect(ui->cancelButton, &QPushButton::clicked, this, guarded(this, &ConnectingDialog::onCancelClicked));
}

// Defined here because unique_ptr needs the complete Ui type, which the header only declares.
ConnectingDialog::~ConnectingDialog() = default;

void ConnectingDialog::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

void ConnectingDialog::setStatus(const QString& status) {
    ui->statusLabel->setText(status);
    ui->statusLabel->adjustSize(); // the status line grows with its text
}

void ConnectingDialog::showInFront() {
    ::showInFront(*this); // first, so the frame's size is known
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ConnectingDialog::hideDialog() {
    hide();
}

void ConnectingDialog::onCancelClicked() {
    // This hangs up and ends a wait inside dialUpConnect, which then throws DialCanceled.
    m_link.dialUpCancel();
}
