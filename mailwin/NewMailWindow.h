// SPDX-License-Identifier: MIT
#pragma once

#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/CheckSchedule.h"
#include "core/Facilities.h"
#include "core/MailList.h"
#include "core/MailListModel.h"
#include "core/Options.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class AccountSessions;
class ProfileStore;
class MailListView;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class NewMailWindow;
}

// The new-mail window: the list of new messages, "Delete Mail" and "Go!".
// Made when first shown and kept to the end; closing only hides it. The list
// it shows is the program's; the marked rows are the view's selection.
class NewMailWindow : public QWidget {
    Q_OBJECT
public:
    NewMailWindow(CheckOutcome& outcome, Activity& activity, AccountSessions& sessions, Options& options,
                  MailList& list, ProfileStore& profiles, TrayControl& tray, CheckSchedule& schedule,
                  DesktopShell& shell, UserMessages& messages, BusyCursor& cursor, QWidget* parent = nullptr);
    ~NewMailWindow() override;

    // The heading above the list ("You have N new E-mail !!").
    void setHeading(const QString& text);
    QString heading() const;

    // Handlers, in the order of the window's life.
    void setUp();
    void onResized();
    // Fits the window, frame included, inside its screen's available area.
    void fitOnScreen();
    void onShown();
    bool mayClose() const;
    void onClosed();
    void onSortFinished(int column);
    void onGoClicked();
    void onDeleteClicked();

    // The column widths the resize rule gives at an outer width.
    static std::array<int, MailList::ColumnCount> columnWidthsFor(int outerWidth);
    // Outer sizes in pixels: as designed (the width the column widths are laid
    // out for), and the smallest the window may be made.
    static constexpr int DesignedOuterWidth = 606;
    static constexpr int DesignedOuterHeight = 347;
    static constexpr int MinimumOuterWidth = DesignedOuterWidth;
    static constexpr int MinimumOuterHeight = 392;

    MailListView* mailView() const;
    // Marks the first row as well; the program does so whenever it shows the window.
    void markFirstRow();

Q_SIGNALS:
    // A delete has ended (also when it failed); a check asked for meanwhile may start.
    void deleteFinished();
    // The window was shown (by the program, not by the window system restoring it).
    void shown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QSize frameExtra() const;

    std::unique_ptr<Ui::NewMailWindow> ui;
    CheckOutcome& m_outcome;
    Activity& m_activity;
    AccountSessions& m_sessions;
    Options& m_options;
    MailList& m_list;
    MailListModel m_model;
    ProfileStore& m_profiles;
    TrayControl& m_tray;
    CheckSchedule& m_schedule;
    DesktopShell& m_shell;
    UserMessages& m_messages;
    BusyCursor& m_cursor;
    QSize m_requested; // outer size asked for and not yet seen
    // Set at the first show: once the window manager's frame is known, the window
    // with its frame is fitted inside the screen's available area (once).
    bool m_fitWithFrame = false;
};
