// SPDX-License-Identifier: MIT
#pragma once

#include "core/AccountResult.h"
#include "store/AutostartEntry.h"
#include "store/NotificationSettings.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QTreeWidget;
class UserMessages;

// The options dialog's "Desktop" tab.
// - Whether the desktop session starts the program at log-in: the box shows
//   whether the user's autostart entry is there, read again each time the tab
//   is shown; ticking writes the entry, unticking removes it.
// - The two notification switches and "Always use a secure connection (https)",
//   written at once to the user's configuration.
// - A read-only list of the profiles with the time and result of their last check.
class DesktopTab : public QWidget {
    Q_OBJECT
public:
    DesktopTab(AutostartEntry entry, NotificationSettings notifications, const AccountResults& results,
               const QStringList& profileNames, UserMessages& messages, QWidget* parent = nullptr);

    // Fills the list from the profiles and their last results.
    void refreshResults();

Q_SIGNALS:
    // The secure-connection switch was changed; on is what the file now holds.
    void alwaysSecureChanged(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Sets the boxes from the entry and the settings on disk, without writing anything.
    void refresh();
    void onStartAtLogInToggled(bool checked);
    void onNotifyNewMailToggled(bool checked);
    void onNotifyFailuresToggled(bool checked);
    void onAlwaysSecureToggled(bool checked);

    AutostartEntry m_entry;
    NotificationSettings m_notifications;
    const AccountResults& m_results;
    const QStringList& m_profileNames;
    UserMessages& m_messages;
    QCheckBox* m_startAtLogInBox;
    QCheckBox* m_notifyNewMailBox;
    QCheckBox* m_notifyFailuresBox;
    QCheckBox* m_alwaysSecureBox;
    QTreeWidget* m_resultsList;
};
