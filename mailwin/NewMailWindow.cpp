// SPDX-License-Identifier: MIT
#include "NewMailWindow.h"

#include "Config.h"
#include "ErrorText.h"
#include "HandlerGuard.h"
#include "HttpClient.h"
#include "Looks.h"
#include "MailGridView.h"
#include "ProfileStore.h"
#include "ui_NewMailWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

QFont arial(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

const QString TrayTitle = QStringLiteral("ORLNTF 1.1");

// Nearest integer, halves to the even neighbour.
int roundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

struct NewMailWindow::DeleteGroup {
    QString profile;
    int slot = 0;        // 0: the profile has no slot
    bool builds = false; // the group sends a request
    QString request;
};

NewMailWindow::NewMailWindow(CheckState& state, Options& options, MailGrid& grid, ProfileStore& profiles,
                             TrayControl& tray, QTimer& checkTimer, DesktopShell& shell,
                             UserMessages& messages, BusyCursor& cursor, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::NewMailWindow>()), m_state(state),
      m_options(options), m_grid(grid), m_profiles(profiles), m_tray(tray), m_checkTimer(checkTimer),
      m_shell(shell), m_messages(messages), m_cursor(cursor) {
    ui->setupUi(this);
    setFont(arial(13));
    ui->headingLabel->setFont(arial(11, true));
    for (QWidget* w : {static_cast<QWidget*>(ui->deleteButton), static_cast<QWidget*>(ui->goButton),
                       static_cast<QWidget*>(ui->siteCombo), static_cast<QWidget*>(ui->mailView)})
        w->setFont(arial(11));
    ui->mailView->setGrid(m_grid);
    ui->mailView->setBusyCursor(&m_cursor);

    connect(ui->goButton, &QPushButton::clicked, this,
            guarded(this, &NewMailWindow::onGoClicked, &m_messages));
    connect(ui->deleteButton, &QPushButton::clicked, this,
            guarded(this, &NewMailWindow::onDeleteClicked, &m_messages));
    connect(ui->mailView, &MailGridView::mouseUp, this,
            guarded(this, &NewMailWindow::onMailViewMouseUp, &m_messages));
    connect(&m_grid, &MailGrid::endSort, this, guarded(this, &NewMailWindow::onSortFinished, &m_messages));

    setUp();

    // Outer 606 x 347, centred; the first sizing raises the height to 392.
    const QSize extra = frameExtra();
    resize(606 - extra.width(), 347 - extra.height());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(606 / 2, 347 / 2));
    }
    onResized();
}

NewMailWindow::~NewMailWindow() = default;

MailGridView* NewMailWindow::grid() const {
    return ui->mailView;
}

void NewMailWindow::setHeading(const QString& text) {
    ui->headingLabel->setText(text);
}

QString NewMailWindow::heading() const {
    return ui->headingLabel->text();
}

void NewMailWindow::setCheckRunning(bool running) {
    m_checkRunning = running;
    ui->deleteButton->setEnabled(!running && !m_state.deleteInProgress);
}

void NewMailWindow::setUp() {
    ui->mailView->applyOptions();
    const int initial[MailGrid::ColumnCount] = {90, 170, 126, 48, 80, 2, 2};
    for (int c = 0; c < MailGrid::ColumnCount; ++c)
        ui->mailView->setColumnWidth(c, initial[c]);
    ui->siteCombo->clear();
    ui->siteCombo->addItem(webMailHost());
    ui->siteCombo->setCurrentIndex(0);
}

QSize NewMailWindow::frameExtra() const {
    return frameGeometry().size() - size();
}

std::array<int, MailGrid::ColumnCount> NewMailWindow::columnWidthsFor(int outerWidth) {
    const double d = (outerWidth - 606) * (1.0 / 606.0);
    const double s = 1.0 + d;
    std::array<int, MailGrid::ColumnCount> widths{};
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
    if (h < MinimumOuterHeight + 1)
        h = MinimumOuterHeight;
    if (w < MinimumOuterWidth + 1)
        w = MinimumOuterWidth;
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
    for (int c = 0; c < MailGrid::ColumnCount; ++c)
        ui->mailView->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void NewMailWindow::onShown() {
    m_state.listReady = false;
    m_tray.setHint(TrayTitle);
    idleLook(m_tray);
    m_checkTimer.stop();
    ui->mailView->applyOptions();
    m_grid.setFixedRows(1);
    ui->memo3->hide();
    ui->memo4->hide();
}

bool NewMailWindow::mayClose() const {
    return !m_state.deleteInProgress;
}

void NewMailWindow::onClosed() {
    // Automatic checks pause while the list is open; they resume only when
    // the user has them switched on.
    if (m_options.autoCheck)
        m_checkTimer.start();
}

void NewMailWindow::onMailViewMouseUp() {
    ui->memo3->hide();
    ui->memo4->hide();
}

void NewMailWindow::onSortFinished(int) {
    m_grid.clearMarks();
    m_grid.setRowSelected(1, true);
    m_grid.setCurrentRow(1);
}

void NewMailWindow::onGoClicked() {
    const QString host = webMailHost();
    const QString address =
        ui->siteCombo->currentText() == host ? QStringLiteral("http://") + host : QString();
    openInBrowser(m_shell, address);
}

void NewMailWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    onResized();
}

void NewMailWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        onShown();
}

void NewMailWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    onClosed();
    event->accept();
}

int NewMailWindow::slotOf(const QString& profile) const {
    const QStringList& names = m_profiles.profileNames();
    const qsizetype count = names.size();
    int position = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (names.at(i) == profile)
            position = static_cast<int>(i) + 1;
    }
    return position <= MaxClientSlots ? position : 0;
}

void NewMailWindow::onDeleteData(HttpClient* sender, const char*, qint64 length) {
    // The share of this one piece in the announced length.
    const qint64 total = sender ? sender->contentLength() : -1;
    int position = 0;
    if (total > 0)
        position = roundHalfEven(100.0 * static_cast<double>(length) / static_cast<double>(total));
    ui->deleteProgress->setValue(std::clamp(position, 0, 100));
}

void NewMailWindow::onDeleteClicked() {
    if (m_state.deleteInProgress || m_state.checkRunning || m_checkRunning)
        return;
    m_state.deleteInProgress = true;
    m_grid.setSortLocked(true);
    ui->deleteButton->setEnabled(false);
    bool failed = false;
    QString error;
    try {
        runDelete();
    } catch (...) {
        // Shown once the delete has unwound.
        failed = true;
        error = currentErrorText();
    }
    endDelete();
    if (failed) {
        m_messages.showError(error);
    } else if (m_state.totalNewCount <= 0) {
        close();
    } else {
        m_grid.clearMarks();
        m_grid.setRowSelected(1, true);
        m_grid.setCurrentRow(1);
        ui->memo3->hide();
        ui->memo4->hide();
    }
    Q_EMIT deleteFinished();
}

void NewMailWindow::runDelete() {
    // The marked rows as they were at the press: what the user marks or the
    // list shows meanwhile does not change what is deleted.
    struct Entry {
        bool marked = false;
        QString profile;
        QString msg;
    };
    const int n = m_grid.dataRowCount();
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (int row = 1; row <= n; ++row)
        entries.push_back({m_grid.rowSelected(row), m_grid.cell(MailGrid::ProfileColumn, row),
                           m_grid.cell(MailGrid::MsgColumn, row)});

    int removed = 0;
    std::optional<DeleteGroup> group;
    for (int i = 1; i <= n; ++i) {
        if (m_state.terminating)
            return;
        const int r = i - removed;
        ui->deleteProgress->setValue(0);
        ui->deleteProgress->show();
        const Entry& entry = entries[static_cast<std::size_t>(i - 1)];
        if (!entry.marked)
            continue;
        if (!group || entry.profile != group->profile) {
            if (group)
                sendGroup(*group);
            if (m_state.terminating)
                return;
            const std::optional<Profile> profile = m_profiles.readProfile(entry.profile);
            DeleteGroup next;
            next.profile = entry.profile;
            next.slot = slotOf(entry.profile);
            m_cursor.setBusy();
            if (next.slot > 0 && profile && profile->server == webMailHost()) {
                next.builds = true;
                next.request =
                    m_state.slot(next.slot).formQuery + QStringLiteral("&del.x=Delete&") + entry.msg;
            }
            group = std::move(next);
        } else if (group->builds) {
            group->request += QLatin1Char('&') + entry.msg;
        }

        // Take the row off the list, unless the list has been rebuilt under us.
        if (m_grid.cell(MailGrid::ProfileColumn, r) == entry.profile &&
            m_grid.cell(MailGrid::MsgColumn, r) == entry.msg) {
            m_grid.removeRow(r);
            ++removed;
        }
        QCoreApplication::processEvents();
        if (m_state.totalNewCount != 1 && m_grid.rowCount() > 2)
            m_grid.removeLastRow();
        --m_state.totalNewCount;
        setHeading(QStringLiteral("You have %1 new E-mail !!").arg(m_state.totalNewCount));
    }
    if (group && !m_state.terminating)
        sendGroup(*group);
}

void NewMailWindow::sendGroup(DeleteGroup& group) {
    if (!group.builds)
        return;
    ClientSlot& slot = m_state.slot(group.slot);
    if (!slot.owned || !slot.client || slot.client->busy())
        return;
    QPointer<HttpClient> client = slot.client;

    // Whatever happens, the client gives the file and the progress handler back.
    QFile answer(systemFilePath(DeleteAnswerFileName));
    struct Release {
        QPointer<HttpClient>& client;
        QFile& file;
        ~Release() {
            if (client) {
                client->bodySink = nullptr;
                client->onDocData = nullptr;
            }
            file.close();
        }
    } release{client, answer};

    client->onDocData = [this](HttpClient* sender, const char* piece, qint64 length) {
        onDeleteData(sender, piece, length);
    };
    client->url = group.request;
    if (answer.exists() && !answer.remove())
        throw std::runtime_error(QStringLiteral("Cannot replace %1: %2")
                                     .arg(answer.fileName(), answer.errorString())
                                     .toStdString());
    if (!answer.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(QStringLiteral("Cannot create file %1: %2")
                                     .arg(answer.fileName(), answer.errorString())
                                     .toStdString());
    client->bodySink = &answer;
    ui->deleteProgress->setValue(0);
    try {
        client->blockingGet();
    } catch (const HttpError&) {
        // The server's answer is not examined; a failed request is not reported.
    }
}

void NewMailWindow::endDelete() {
    m_cursor.setNormal();
    m_state.deleteInProgress = false;
    m_grid.setSortLocked(false);
    ui->deleteButton->setEnabled(!m_checkRunning);
    QFile::remove(systemFilePath(ScratchFileName));
    ui->deleteProgress->hide();
    ui->deleteProgress->setValue(0);
}
