// SPDX-License-Identifier: MIT
#include "mailwin/NewMailWindow.h"

#include "check/AccountSessions.h"
#include "check/HttpUrl.h"

#include "core/Config.h"
#include "core/Looks.h"
#include "core/Notifier.h"
#include "core/UnwindThenShow.h"
#include "core/Version.h"
#include "gui/FixedLooks.h"
#include "gui/HandlerGuard.h"
#include "mailwin/MailDeleter.h"
#include "mailwin/MailListView.h"
#include "store/ProfileStore.h"
#include "ui_NewMailWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>

#include <cmath>
#include <stdexcept>

namespace {

// Runs the window that lists new mail: it lays out the columns, pauses automatic checks while it
// is open, opens the web-mail site and deletes the marked messages. Showing the window stops the
// check timer, and an accepted close starts it again if the option is on. The shared CheckState
// decides whether a delete may start and whether the window may close. A delete runs to its end
// inside its click handler, which then closes the window or marks the first remaining row.
QFont arial(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Nearest integer, halves to the even neighbour.
int roundHalfEven(double value) {
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

NewMailWindow::NewMailWindow(CheckOutcome& outcome, Activity& activity, AccountSessions& sessions,
                             Options& options, MailList& list, ProfileStore& profiles, TrayControl& tray,
                             CheckSchedule& schedule, DesktopShell& shell, UserMessages& messages,
                             BusyCursor& cursor, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::NewMailWindow>()), m_outcome(outcome),
      m_activity(activity), m_sessions(sessions), m_options(options), m_list(list), m_model(list),
      m_profiles(profiles), m_tray(tray), m_schedule(schedule), m_shell(shell), m_messages(messages),
      m_cursor(cursor) {
    ui->setupUi(this);
    setFont(arial(13));
    ui->headingLabel->setFont(arial(11, true));
    for (QWidget* w : {static_cast<QWidget*>(ui->deleteButton), static_cast<QWidget*>(ui->goButton),
                       static_cast<QWidget*>(ui->siteCombo), static_cast<QWidget*>(ui->mailView)})
        w->setFont(arial(11));
    ui->mailView->setModel(&m_model);
    ui->mailView->setBusyCursor(&m_cursor);
    ui->mailView->setMessages(&m_messages);

    connect(ui->goButton, &QPushButton::clicked, this,
            guarded(this, &NewMailWindow::onGoClicked, &m_messages));
    connect(ui->deleteButton, &QPushButton::clicked, this,
            guarded(this, &NewMailWindow::onDeleteClicked, &m_messages));
    // "Delete Mail" is not offered while a check runs.
    ui->deleteButton->setEnabled(!m_activity.checkRunning());
    connect(&m_activity, &Activity::checkRunningChanged, this,
            [this](bool running) { ui->deleteButton->setEnabled(!running && !m_activity.deleteRunning()); });
    connect(ui->mailView, &MailListView::sortedByColumn, this,
            guarded(this, &NewMailWindow::onSortFinished, &m_messages));

    setUp();

    // Centred at the designed size; the first sizing raises the height to the minimum.
    // On a screen too small for either, the window takes the screen's available area.
    const QSize extra = frameExtra();
    QSize outer(DesignedOuterWidth, DesignedOuterHeight);
    if (const QScreen* screen = this->screen())
        outer = outer.boundedTo(screen->availableGeometry().size());
    resize(outer - extra);
    onResized();
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame(area.center() - QPoint(DesignedOuterWidth / 2, DesignedOuterHeight / 2),
                          size() + extra);
        move(fitInside(frame, area).topLeft());
    }
}

NewMailWindow::~NewMailWindow() = default;

MailListView* NewMailWindow::mailView() const {
    return ui->mailView;
}

void NewMailWindow::markFirstRow() {
    ui->mailView->markFirstRow();
}

void NewMailWindow::setHeading(const QString& text) {
    ui->headingLabel->setText(text);
}

QString NewMailWindow::heading() const {
    return ui->headingLabel->text();
}

void NewMailWindow::setUp() {
    ui->mailView->applyOptions();
    ui->mailView->markOnlyFirstRow();
    ui->siteCombo->clear();
    ui->siteCombo->addItem(webMailHost());
    ui->siteCombo->setCurrentIndex(0);
}

// What the window frame adds to the client area. Qt does not know the frame before the window is
// first shown, so this can be zero until then.
QSize NewMailWindow::frameExtra() const {
    return frameGeometry().size() - size();
}

std::array<int, MailList::ColumnCount> NewMailWindow::columnWidthsFor(int outerWidth) {
    // The columns grow and shrink in proportion to the window's width against the designed one.
    const double d = (outerWidth - DesignedOuterWidth) * (1.0 / DesignedOuterWidth);
    const double s = 1.0 + d;
    std::array<int, MailList::ColumnCount> widths{};
    widths[0] = roundHalfEven(84 * s);
    widths[1] = roundHalfEven(192 * s);
    widths[2] = roundHalfEven(145 * s);
    widths[3] = roundHalfEven(49 * s);
    widths[5] = 2;
    widths[6] = 2;
    widths[4] = outerWidth - 10 - (widths[0] + widths[1] + widths[2] + widths[3] + widths[5] + widths[6]);
    return widths;
}

void NewMailWindow::onResized() {
    const QSize extra = frameExtra();
    int w = width() + extra.width();
    int h = height() + extra.height();
    // The smallest size gives way to a screen smaller than it.
    QSize minimum(MinimumOuterWidth, MinimumOuterHeight);
    if (const QScreen* screen = this->screen())
        minimum = minimumWithin(minimum, screen->availableGeometry().size());
    if (h < minimum.height() + 1)
        h = minimum.height();
    if (w < minimum.width() + 1)
        w = minimum.width();
    const QSize outer(w, h);
    if (outer != QSize(width(), height()) + extra) {
        // Asked once; a window manager that keeps the window smaller (a tiny
        // screen) is not fought with again and again.
        if (outer != m_requested) {
            m_requested = outer;
            resize(w - extra.width(), h - extra.height());
        }
    } else {
        m_requested = QSize();
    }
    const auto widths = columnWidthsFor(w);
    for (int c = 0; c < MailList::ColumnCount; ++c)
        ui->mailView->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void NewMailWindow::onShown() {
    m_outcome.setListReady(false);
    m_tray.setHint(ProgramTitle);
    idleLook(m_tray);
    m_schedule.pause();
    ui->mailView->applyOptions();
}

bool NewMailWindow::mayClose() const {
    return !m_activity.deleteRunning();
}

void NewMailWindow::onClosed() {
    // Automatic checks pause while the list is open; they resume only when
    // the user has them switched on.
    m_schedule.resume();
}

void NewMailWindow::onSortFinished(int) {
    ui->mailView->markOnlyFirstRow();
}

void NewMailWindow::onGoClicked() {
    const QString host = webMailHost();
    if (ui->siteCombo->currentText() != host) {
        openInBrowser(m_shell, QString());
        return;
    }
    // A host the program speaks to over TLS only is opened the same way in the browser.
    const SecureHosts* secure = m_sessions.secureHosts();
    const bool tls = secure && secure->secureOnly(splitUrl(QStringLiteral("http://") + host).host.toLower());
    openInBrowser(m_shell, (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host);
}

void NewMailWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    runGuarded([this] { onResized(); }, &m_messages);
}

void NewMailWindow::fitOnScreen() {
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect frame = frameGeometry();
    const QRect fitted = fitInside(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    resize(fitted.size() - frameExtra());
    move(fitted.topLeft());
}

void NewMailWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (m_fitWithFrame && !frameExtra().isNull()) {
        m_fitWithFrame = false;
        runGuarded([this] { fitOnScreen(); }, &m_messages);
    }
}

void NewMailWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        m_fitWithFrame = frameExtra().isNull();
        runGuarded([this] { onShown(); }, &m_messages);
        Q_EMIT shown();
    }
}

void NewMailWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window as its close button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NewMailWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    runGuarded([this] { onClosed(); }, &m_messages);
    event->accept();
}

void NewMailWindow::onDeleteClicked() {
    if (!m_activity.idle())
        return;
    ui->deleteButton->setEnabled(false);
    MailDeleter deleter(m_outcome, m_activity, m_sessions, m_list, m_profiles, m_cursor, m_messages);
    connect(&deleter, &MailDeleter::progressChanged, this, [this](int percent) {
        ui->deleteProgress->setValue(percent);
        ui->deleteProgress->show();
    });
    // The heading follows each message the delete takes off, for as long as the delete lives.
    connect(&m_outcome, &CheckOutcome::totalNewCountChanged, &deleter,
            [this](int count) { setHeading(newMailHeading(count)); });
    const bool done = unwindThenShowError(
        m_messages, [&] { deleter.run(ui->mailView->markedMessages()); },
        [&] {
            ui->deleteButton->setEnabled(!m_activity.checkRunning());
            ui->deleteProgress->hide();
            ui->deleteProgress->setValue(0);
        });
    // After an error the list stays as the delete left it.
    if (done && m_outcome.totalNewCount() <= 0) {
        close();
    } else if (done) {
        ui->mailView->markOnlyFirstRow();
    }
    Q_EMIT deleteFinished();
}
