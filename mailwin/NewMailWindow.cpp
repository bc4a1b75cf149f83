// SPDX-License-Identifier: MIT
#include "NewMailWindow.h"

#include "Config.h"
#include "Looks.h"
#include "MailGridView.h"
#include "ProfileStore.h"
#include "HttpClient.h"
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
    QString Profile;
    int Slot = 0;        // 0: the profile has no slot
    bool Builds = false; // the group sends a request
    QString Request;
};

NewMailWindow::NewMailWindow(CheckState& state, Options& options, MailGrid& grid, ProfileStore& profiles, TrayControl& tray,
               QTimer& timer1, DesktopShell& shell, UserMessages& messages, BusyCursor& cursor,
               QWidget* parent)
    : NewMailWindow(state, grid, tray, timer1, shell, messages, cursor, parent) {
    Attach(options, profiles);
}

void NewMailWindow::Attach(Options& options, ProfileStore& profiles) {
    m_options = &options;
    m_profiles = &profiles;
}

NewMailWindow::NewMailWindow(CheckState& state, MailGrid& grid, TrayControl& tray, QTimer& timer1, DesktopShell& shell,
               UserMessages& messages, BusyCursor& cursor, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::NewMailWindow>()), m_state(state), m_grid(grid),
      m_tray(tray), m_timer1(timer1), m_shell(shell), m_messages(messages), m_cursor(cursor) {
    ui->setupUi(this);
    setFont(arial(13));
    ui->Label1->setFont(arial(11, true));
    for (QWidget* w : {static_cast<QWidget*>(ui->Button3), static_cast<QWidget*>(ui->Button2),
                       static_cast<QWidget*>(ui->ComboBox1), static_cast<QWidget*>(ui->StringGrid1)})
        w->setFont(arial(11));
    ui->StringGrid1->SetGrid(m_grid);
    ui->StringGrid1->SetBusyCursor(&m_cursor);

    connect(ui->Button2, &QPushButton::clicked, this, &NewMailWindow::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &NewMailWindow::Button3Click);
    connect(ui->StringGrid1, &MailGridView::MouseUp, this, &NewMailWindow::StringGrid1MouseUp);
    connect(&m_grid, &MailGrid::EndSort, this, &NewMailWindow::StringGrid1EndSort);

    FormCreate();

    // Outer 606 x 347, centred; the first sizing raises the height to 392.
    const QSize extra = frameExtra();
    resize(606 - extra.width(), 347 - extra.height());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(606 / 2, 347 / 2));
    }
    FormResize();
}

NewMailWindow::~NewMailWindow() = default;

MailGridView* NewMailWindow::Grid() const {
    return ui->StringGrid1;
}

void NewMailWindow::SetHeading(const QString& text) {
    ui->Label1->setText(text);
}

QString NewMailWindow::Heading() const {
    return ui->Label1->text();
}

void NewMailWindow::SetCheckRunning(bool running) {
    m_checkRunning = running;
    ui->Button3->setEnabled(!running && !m_state.DeleteInProgress);
}

void NewMailWindow::FormCreate() {
    ui->StringGrid1->ApplyOptions();
    m_grid.SetRowCount(2);
    m_grid.SetFixedRows(1);
    if (m_grid.Cell(0, 0).isEmpty()) {
        for (int c = 0; c < MailGrid::ColumnCount; ++c)
            m_grid.SetCell(c, 0, MailGrid::HeaderTexts().at(c));
    }
    const int initial[MailGrid::ColumnCount] = {90, 170, 126, 48, 80, 2, 2};
    for (int c = 0; c < MailGrid::ColumnCount; ++c)
        ui->StringGrid1->setColumnWidth(c, initial[c]);
    m_grid.SetCurrentRow(1);
    m_grid.SetRowSelected(1, true);
    m_grid.SetAnchor(1);
    ui->ComboBox1->clear();
    ui->ComboBox1->addItem(WebMailHost());
    ui->ComboBox1->setCurrentIndex(0);
}

QSize NewMailWindow::frameExtra() const {
    return frameGeometry().size() - size();
}

std::array<int, MailGrid::ColumnCount> NewMailWindow::ColumnWidthsFor(int outerWidth) {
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

void NewMailWindow::FormResize() {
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
    const auto widths = ColumnWidthsFor(w);
    for (int c = 0; c < MailGrid::ColumnCount; ++c)
        ui->StringGrid1->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void NewMailWindow::FormShow() {
    m_state.ListReady = false;
    m_tray.SetHint(TrayTitle);
    IdleLook(m_tray);
    m_timer1.stop();
    ui->StringGrid1->ApplyOptions();
    m_grid.SetFixedRows(1);
    ui->memo3->hide();
    ui->memo4->hide();
}

bool NewMailWindow::FormCloseQuery() const {
    return !m_state.DeleteInProgress;
}

void NewMailWindow::FormClose() {
    // Automatic checks pause while the list is open; they resume only when
    // the user has them switched on.
    if (m_options != nullptr && m_options->AutoCheck)
        m_timer1.start();
}

void NewMailWindow::StringGrid1MouseUp() {
    ui->memo3->hide();
    ui->memo4->hide();
}

void NewMailWindow::StringGrid1EndSort(int) {
    m_grid.ClearMarks();
    m_grid.SetRowSelected(1, true);
    m_grid.SetCurrentRow(1);
}

void NewMailWindow::Button2Click() {
    const QString host = WebMailHost();
    const QString address =
        ui->ComboBox1->currentText() == host ? QStringLiteral("http://") + host : QString();
    OpenInBrowser(m_shell, address);
}

void NewMailWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void NewMailWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void NewMailWindow::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

int NewMailWindow::slotOf(const QString& profile) const {
    const qsizetype count = std::min<qsizetype>(m_profiles->ProfileCount, m_profiles->ProfileNames.size());
    int position = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (m_profiles->ProfileNames.at(i) == profile)
            position = static_cast<int>(i) + 1;
    }
    return position <= MaxClientSlots ? position : 0;
}

void NewMailWindow::Httpdelete(HttpClient* sender, const char*, qint64 length) {
    // The share of this one piece in the announced length.
    const qint64 total = sender ? sender->ContentLength() : -1;
    int position = 0;
    if (total > 0)
        position = roundHalfEven(100.0 * static_cast<double>(length) / static_cast<double>(total));
    ui->ProgressBar1->setValue(std::clamp(position, 0, 100));
}

void NewMailWindow::Button3Click() {
    if (m_state.DeleteInProgress || m_state.CheckRunning || m_checkRunning || m_profiles == nullptr)
        return;
    m_state.DeleteInProgress = true;
    m_grid.SetSortLocked(true);
    ui->Button3->setEnabled(false);
    bool failed = false;
    QString error;
    try {
        runDelete();
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        error = QStringLiteral("The mail could not be deleted.");
    }
    endDelete();
    if (failed) {
        m_messages.ShowError(error);
    } else if (m_state.TotalNewCount <= 0) {
        close();
    } else {
        m_grid.ClearMarks();
        m_grid.SetRowSelected(1, true);
        m_grid.SetCurrentRow(1);
        ui->memo3->hide();
        ui->memo4->hide();
    }
    Q_EMIT DeleteFinished();
}

void NewMailWindow::runDelete() {
    // The marked rows as they were at the press: what the user marks or the
    // list shows meanwhile does not change what is deleted.
    struct Entry {
        bool Marked = false;
        QString Profile;
        QString Msg;
    };
    const int n = m_grid.DataRowCount();
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (int row = 1; row <= n; ++row)
        entries.push_back({m_grid.RowSelected(row), m_grid.Cell(MailGrid::ProfileColumn, row),
                           m_grid.Cell(MailGrid::MsgColumn, row)});

    int removed = 0;
    std::optional<DeleteGroup> group;
    for (int i = 1; i <= n; ++i) {
        if (m_state.Terminating)
            return;
        const int r = i - removed;
        ui->ProgressBar1->setValue(0);
        ui->ProgressBar1->show();
        const Entry& entry = entries[static_cast<std::size_t>(i - 1)];
        if (!entry.Marked)
            continue;
        if (!group || entry.Profile != group->Profile) {
            if (group)
                sendGroup(*group);
            if (m_state.Terminating)
                return;
            const std::optional<Profile> profile = m_profiles->ReadProfile(entry.Profile);
            DeleteGroup next;
            next.Profile = entry.Profile;
            next.Slot = slotOf(entry.Profile);
            m_cursor.SetBusy();
            if (next.Slot > 0 && profile && profile->Server == WebMailHost()) {
                next.Builds = true;
                next.Request =
                    m_state.Slot(next.Slot).FormQuery + QStringLiteral("&del.x=Delete&") + entry.Msg;
            }
            group = std::move(next);
        } else if (group->Builds) {
            group->Request += QLatin1Char('&') + entry.Msg;
        }

        // Take the row off the list, unless the list has been rebuilt under us.
        if (m_grid.Cell(MailGrid::ProfileColumn, r) == entry.Profile &&
            m_grid.Cell(MailGrid::MsgColumn, r) == entry.Msg) {
            m_grid.RemoveRow(r);
            ++removed;
        }
        QCoreApplication::processEvents();
        if (m_state.TotalNewCount != 1 && m_grid.RowCount() > 2)
            m_grid.RemoveLastRow();
        --m_state.TotalNewCount;
        SetHeading(QStringLiteral("You have %1 new E-mail !!").arg(m_state.TotalNewCount));
    }
    if (group && !m_state.Terminating)
        sendGroup(*group);
}

void NewMailWindow::sendGroup(DeleteGroup& group) {
    if (!group.Builds)
        return;
    ClientSlot& slot = m_state.Slot(group.Slot);
    if (!slot.Owned || !slot.Client || slot.Client->Busy())
        return;
    QPointer<HttpClient> client = slot.Client;

    // Whatever happens, the client gives the file and the progress handler back.
    QFile answer(SystemFilePath(DeleteAnswerFileName));
    struct Release {
        QPointer<HttpClient>& Client;
        QFile& File;
        ~Release() {
            if (Client) {
                Client->BodySink = nullptr;
                Client->OnDocData = nullptr;
            }
            File.close();
        }
    } release{client, answer};

    client->OnDocData = [this](HttpClient* sender, const char* piece, qint64 length) {
        Httpdelete(sender, piece, length);
    };
    client->URL = group.Request;
    if (answer.exists() && !answer.remove())
        throw std::runtime_error(QStringLiteral("Cannot replace %1: %2")
                                     .arg(answer.fileName(), answer.errorString())
                                     .toStdString());
    if (!answer.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(QStringLiteral("Cannot create file %1: %2")
                                     .arg(answer.fileName(), answer.errorString())
                                     .toStdString());
    client->BodySink = &answer;
    ui->ProgressBar1->setValue(0);
    try {
        client->BlockingGet();
    } catch (const HttpError&) {
        // The server's answer is not examined; a failed request is not reported.
    }
}

void NewMailWindow::endDelete() {
    m_cursor.SetNormal();
    m_state.DeleteInProgress = false;
    m_grid.SetSortLocked(false);
    ui->Button3->setEnabled(!m_checkRunning);
    QFile::remove(SystemFilePath(ScratchFileName));
    ui->ProgressBar1->hide();
    ui->ProgressBar1->setValue(0);
}
