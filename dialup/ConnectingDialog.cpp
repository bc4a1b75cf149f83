// SPDX-License-Identifier: MIT
#include "ConnectingDialog.h"

#include "DialUpLink.h"
#include "ui_ConnectingDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>

namespace {

QPixmap ConnectPicture() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/connect.svg"));
    QPainter painter(&picture);
    svg.render(&painter, QRectF(0, 0, 32, 32));
    return picture;
}

QFont ArialPixels(bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11); // sizes are designed in pixels, not points
    font.setBold(bold);
    return font;
}

} // namespace

ConnectingDialog::ConnectingDialog(DialUpLink& link, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::ConnectingDialog>()), m_link(link) {
    Q_INIT_RESOURCE(dialup); // the picture lives in this static library
    ui->setupUi(this);
    setFixedSize(309, 78);
    ui->Image1->setPixmap(ConnectPicture());
    ui->Label1->setFont(ArialPixels(true));
    ui->Button1->setFont(ArialPixels(false));
    connect(ui->Button1, &QPushButton::clicked, this, &ConnectingDialog::Button1Click);
}

ConnectingDialog::~ConnectingDialog() = default;

void ConnectingDialog::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

void ConnectingDialog::SetStatus(const QString& status) {
    ui->Label1->setText(status);
    ui->Label1->adjustSize(); // the status line grows with its text
}

void ConnectingDialog::ShowInFront() {
    show(); // first, so the frame's size is known
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();
}

void ConnectingDialog::HideDialog() {
    hide();
}

void ConnectingDialog::Button1Click() {
    m_link.DialUpCancel();
}
