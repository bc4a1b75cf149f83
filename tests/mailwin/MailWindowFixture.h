// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "Fakes.h"
#include "MailGrid.h"
#include "MailGridView.h"
#include "Options.h"
#include "ProfileStore.h"
#include "TestFolder.h"
#include "NewMailWindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <map>

// Secrets kept in a map, enough for a profile table in a test.
class MapSecrets : public SecretStore {
public:
    std::optional<QString> Read(const QString& entry) override {
        const auto it = Entries.find(entry);
        if (it == Entries.end())
            return std::nullopt;
        return it->second;
    }
    bool Write(const QString& entry, const QString& secret) override {
        Entries[entry] = secret;
        return true;
    }
    bool Remove(const QString& entry) override {
        Entries.erase(entry);
        return true;
    }
    std::map<QString, QString> Entries;
};

// The new-mail window with everything it works on, in a temporary program folder.
struct MailWindow {
    TestFolder Folder;
    CheckState State;
    Options Opts;
    MailGrid Grid;
    MapSecrets Secrets;
    ProfileStore Profiles{Secrets, State.ProfileCount};
    FakeTray Tray;
    QTimer Timer1;
    FakeShell Shell;
    FakeMessages Messages;
    FakeCursor Cursor;
    NewMailWindow Form{State, Opts, Grid, Profiles, Tray, Timer1, Shell, Messages, Cursor};

    MailWindow() { Timer1.setInterval(600000); }

    // Rows as the check leaves them: one per (profile, msg), TotalNewCount and the heading.
    void Fill(const QList<std::pair<QString, QString>>& rows, int column = MailGrid::SubjectColumn,
              const QStringList& cells = {}) {
        Grid.Reset();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const int r = Grid.RowCount() - 1;
            Grid.SetCell(MailGrid::ProfileColumn, r, rows.at(i).first);
            Grid.SetCell(MailGrid::MsgColumn, r, rows.at(i).second);
            Grid.SetCell(column, r, i < cells.size() ? cells.at(i) : QStringLiteral("s%1").arg(r));
            Grid.AddRow();
        }
        if (!rows.isEmpty())
            Grid.RemoveLastRow();
        State.TotalNewCount = static_cast<int>(rows.size());
        Form.SetHeading(QStringLiteral("You have %1 new E-mail !!").arg(State.TotalNewCount));
        Grid.SetRowSelected(1, true);
        Grid.SetCurrentRow(1);
    }
    void Mark(const QList<int>& rows) {
        Grid.ClearMarks();
        for (int r : rows)
            Grid.SetRowSelected(r, true);
    }
    QList<int> Marked() const {
        QList<int> rows;
        for (int r = 1; r < Grid.RowCount(); ++r)
            if (Grid.RowSelected(r))
                rows << r;
        return rows;
    }
    QStringList Column(int c) const {
        QStringList out;
        for (int r = 1; r < Grid.RowCount(); ++r)
            out << Grid.Cell(c, r);
        return out;
    }
    template <class W> W* Child(const char* name) { return Form.findChild<W*>(QString::fromLatin1(name)); }
    QPushButton* DeleteButton() { return Child<QPushButton>("Button3"); }
    QProgressBar* Progress() { return Child<QProgressBar>("ProgressBar1"); }
    QString Heading() { return Child<QLabel>("Label1")->text(); }
    QList<int> Widths() {
        QList<int> w;
        for (int c = 0; c < MailGrid::ColumnCount; ++c)
            w << Form.Grid()->columnWidth(c);
        return w;
    }
};
