// SPDX-License-Identifier: MIT
#pragma once

#include "AutostartEntry.h"

#include <QWidget>

class QCheckBox;
class UserMessages;

// The options dialog's "Desktop" tab: whether the desktop session starts the
// program at log-in. The box shows whether the user's autostart entry is
// there, read again each time the tab is shown; ticking writes the entry,
// unticking removes it.
class DesktopTab : public QWidget {
    Q_OBJECT
public:
    DesktopTab(AutostartEntry entry, UserMessages& messages, QWidget* parent = nullptr);

    QCheckBox* startAtLogInBox() const { return m_startAtLogInBox; }
    // Sets the box from the entry on disk, without writing anything.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onStartAtLogInClicked(bool checked);

    AutostartEntry m_entry;
    UserMessages& m_messages;
    QCheckBox* m_startAtLogInBox;
};
