// SPDX-License-Identifier: MIT
#pragma once

#include "check/AccountSessions.h"
#include "core/Activity.h"
#include "core/CheckOutcome.h"
#include "core/CheckSchedule.h"
#include "core/MailList.h"
#include "core/Options.h"
#include "mailwin/MailListView.h"
#include "mailwin/NewMailWindow.h"
#include "store/ProfileStore.h"
#include "tests/mailwin/MailRows.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeStepTimer.h"
#include "tests/support/TestFolder.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

// Everything a new-mail window works on, in a temporary program folder, with
// the list empty as the program starts with it.
struct MailWindowParts {
    MailWindowParts() {
        // Armed as at start-up (every ten minutes), then paused.
        schedule.rearm();
        schedule.pause();
    }
    std::unique_ptr<NewMailWindow> makeWindow() {
        return std::make_unique<NewMailWindow>(outcome, activity, sessions, opts, list, profiles, tray,
                                               schedule, shell, messages, cursor);
    }

    TestFolder folder;
    CheckOutcome outcome;
    Activity activity;
    AccountSessions sessions;
    Options opts;
    MailList list;
    FakeSecretStore secrets;
    ProfileStore profiles{secrets};
    FakeTray tray;
    FakeStepTimer checkTimer; // the schedule's
    CheckSchedule schedule{opts, checkTimer};
    FakeShell shell;
    FakeMessages messages;
    FakeCursor cursor;
};

// The new-mail window with everything it works on.
struct MailWindow : MailWindowParts {
    NewMailWindow window{outcome, activity, sessions, opts,     list,  profiles,
                         tray,    schedule, shell,    messages, cursor};

    // Rows as the check leaves them: one per (profile, msg), the count and
    // the heading; the first row marked and current, as when the program shows the list.
    void fill(const QList<std::pair<QString, QString>>& rows, int column = MailList::SubjectColumn,
              const QStringList& cells = {}) {
        fillList(list, rows, column, cells);
        outcome.setTotalNewCount(static_cast<int>(rows.size()));
        window.setHeading(QStringLiteral("You have %1 new E-mail !!").arg(outcome.totalNewCount()));
        view()->markOnlyFirstRow();
    }
    MailListView* view() { return window.mailView(); }
    QItemSelectionModel& marks() { return *view()->selectionModel(); }
    void setCurrentRow(int row) {
        marks().setCurrentIndex(view()->model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    template <class W> W* child(const char* name) { return window.findChild<W*>(QString::fromLatin1(name)); }
    QPushButton* deleteButton() { return child<QPushButton>("deleteButton"); }
    QProgressBar* progress() { return child<QProgressBar>("deleteProgress"); }
    QString heading() { return child<QLabel>("headingLabel")->text(); }
    QList<int> widths() {
        QList<int> w;
        for (int c = 0; c < MailList::ColumnCount; ++c)
            w << window.mailView()->columnWidth(c);
        return w;
    }
};
