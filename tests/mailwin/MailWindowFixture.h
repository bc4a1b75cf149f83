// SPDX-License-Identifier: MIT
#pragma once

#include "check/AccountSessions.h"
#include "core/Activity.h"
#include "core/CheckSchedule.h"
#include "core/CheckState.h"
#include "core/MailGrid.h"
#include "core/Options.h"
#include "mailwin/MailGridView.h"
#include "mailwin/NewMailWindow.h"
#include "store/ProfileStore.h"
#include "tests/mailwin/GridRows.h"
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
// the list as the program prepares it before any window exists.
struct MailWindowParts {
    MailWindowParts() {
        // Armed as at start-up (every ten minutes), then paused.
        schedule.rearm();
        schedule.pause();
        grid.prepareEmptyList();
    }
    std::unique_ptr<NewMailWindow> makeWindow() {
        return std::make_unique<NewMailWindow>(state, activity, sessions, opts, grid, profiles, tray,
                                               schedule, shell, messages, cursor);
    }

    TestFolder folder;
    CheckState state;
    Activity activity;
    AccountSessions sessions;
    Options opts;
    MailGrid grid;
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
    NewMailWindow form{state, activity, sessions, opts,     grid,  profiles,
                       tray,  schedule, shell,    messages, cursor};

    // Rows as the check leaves them: one per (profile, msg), totalNewCount and the heading.
    void fill(const QList<std::pair<QString, QString>>& rows, int column = MailGrid::SubjectColumn,
              const QStringList& cells = {}) {
        fillRows(grid, rows, column, cells);
        state.totalNewCount = static_cast<int>(rows.size());
        form.setHeading(QStringLiteral("You have %1 new E-mail !!").arg(state.totalNewCount));
        grid.setRowSelected(1, true);
        grid.setCurrentRow(1);
    }
    template <class W> W* child(const char* name) { return form.findChild<W*>(QString::fromLatin1(name)); }
    QPushButton* deleteButton() { return child<QPushButton>("deleteButton"); }
    QProgressBar* progress() { return child<QProgressBar>("deleteProgress"); }
    QString heading() { return child<QLabel>("headingLabel")->text(); }
    QList<int> widths() {
        QList<int> w;
        for (int c = 0; c < MailGrid::ColumnCount; ++c)
            w << form.grid()->columnWidth(c);
        return w;
    }
};
