// SPDX-License-Identifier: MIT
#include "options/DesktopTab.h"

#include "core/Facilities.h"
#include "gui/HandlerGuard.h"

#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <utility>

// Shows the settings as they are stored and writes each change at once. A toggled box runs its
// handler, which writes through m_entry or m_notifications, reports a failure through m_messages
// and then calls refresh(), so the box ends at the stored value, not at the clicked one. The
// results list is separate: refreshResults() rebuilds it from m_results and m_profileNames. Those
// two and m_messages are held by reference and must outlive the tab.
DesktopTab::DesktopTab(AutostartEntry entry, NotificationSettings notifications,
                       const AccountResults& results, const QStringList& profileNames, UserMessages& messages,
                       QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry)), m_notifications(std::move(notifications)),
      m_results(results), m_profileNames(profileNames), m_messages(messages) {
    setObjectName(QStringLiteral("desktopTab"));
    // Laid out as the other tabs are: captioned groups from the top.
    auto* group = new QGroupBox(QStringLiteral("Desktop Session"), this);
    group->setObjectName(QStringLiteral("desktopSessionGroup"));
    // Positions are fixed, with 4 pixels between groups: 2 + 48 + 4 = 54, 54 + 66 + 4 = 124, 124 +
    // 48 + 4 = 176. Making one group taller means moving all those below it.
    group->setGeometry(4, 2, 354, 48);
    m_startAtLogInBox = new QCheckBox(QStringLiteral("Start ORLNTF when I log in"), group);
    m_startAtLogInBox->setObjectName(QStringLiteral("startAtLogInBox"));
    m_startAtLogInBox->setGeometry(10, 22, 330, 17);

    auto* notifyGroup = new QGroupBox(QStringLiteral("Notifications"), this);
    notifyGroup->setObjectName(QStringLiteral("notificationsGroup"));
    notifyGroup->setGeometry(4, 54, 354, 66);
    m_notifyNewMailBox = new QCheckBox(QStringLiteral("Notify me of new mail"), notifyGroup);
    m_notifyNewMailBox->setObjectName(QStringLiteral("notifyNewMailBox"));
    m_notifyNewMailBox->setGeometry(10, 22, 330, 17);
    m_notifyFailuresBox = new QCheckBox(QStringLiteral("Notify me when an account fails"), notifyGroup);
    m_notifyFailuresBox->setObjectName(QStringLiteral("notifyFailuresBox"));
    m_notifyFailuresBox->setGeometry(10, 42, 330, 17);

    auto* connectionsGroup = new QGroupBox(QStringLiteral("Connections"), this);
    connectionsGroup->setObjectName(QStringLiteral("connectionsGroup"));
    connectionsGroup->setGeometry(4, 124, 354, 48);
    m_alwaysSecureBox =
        new QCheckBox(QStringLiteral("Always use a secure connection (https)"), connectionsGroup);
    m_alwaysSecureBox->setObjectName(QStringLiteral("alwaysSecureBox"));
    m_alwaysSecureBox->setGeometry(10, 22, 330, 17);

    auto* resultsGroup = new QGroupBox(QStringLiteral("Last Check"), this);
    resultsGroup->setObjectName(QStringLiteral("lastCheckGroup"));
    resultsGroup->setGeometry(4, 176, 354, 96);
    m_resultsList = new QTreeWidget(resultsGroup);
    m_resultsList->setObjectName(QStringLiteral("resultsList"));
    m_resultsList->setAccessibleName(QStringLiteral("Last Check"));
    // Leaves 8 pixels at the left, right and bottom of the group: 8 + 338 = 346 of 354, and 18 +
    // 70 = 88 of 96.
    m_resultsList->setGeometry(8, 18, 338, 70);
    m_resultsList->setHeaderLabels(
        {QStringLiteral("Profile"), QStringLiteral("Checked"), QStringLiteral("Result")});
    m_resultsList->setRootIsDecorated(false);
    m_resultsList->setSelectionMode(QAbstractItemView::NoSelection);
    m_resultsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first two columns take 180 of the 338 pixels; the tree's header stretches the last one,
    // the result, over the rest.
    m_resultsList->setColumnWidth(0, 100);
    m_resultsList->setColumnWidth(1, 80);

    // Every change of a box writes, whatever made it (a click, the keyboard, assistive
    // technology); refresh() sets the boxes quietly, so only the user's changes come here.
    connect(m_startAtLogInBox, &QCheckBox::toggled, this,
            guarded(this, &DesktopTab::onStartAtLogInToggled, &m_messages));
    connect(m_notifyNewMailBox, &QCheckBox::toggled, this,
            guarded(this, &DesktopTab::onNotifyNewMailToggled, &m_messages));
    connect(m_notifyFailuresBox, &QCheckBox::toggled, this,
            guarded(this, &DesktopTab::onNotifyFailuresToggled, &m_messages));
    connect(m_alwaysSecureBox, &QCheckBox::toggled, this,
            guarded(this, &DesktopTab::onAlwaysSecureToggled, &m_messages));
    // The handlers are connected by now, so setting the boxes here without the blockers in
    // refresh() would write settings while the tab is still being built.
    refresh();
    refreshResults();
}

void DesktopTab::refresh() {
    // Each blocker holds until the end of the function. Without it, setChecked() with a differing
    // value would emit toggled, and the handler would write and call refresh() again from inside
    // this one.
    const QSignalBlocker blocker(m_startAtLogInBox);
    m_startAtLogInBox->setChecked(m_entry.isEnabled());
    const QSignalBlocker newMailBlocker(m_notifyNewMailBox);
    m_notifyNewMailBox->setChecked(m_notifications.notifyNewMail());
    const QSignalBlocker failuresBlocker(m_notifyFailuresBox);
    m_notifyFailuresBox->setChecked(m_notifications.notifyAccountFailures());
    const QSignalBlocker secureBlocker(m_alwaysSecureBox);
    m_alwaysSecureBox->setChecked(m_notifications.alwaysSecure());
}

void DesktopTab::refreshResults() {
    // Deletes the old rows, so repeated calls do not list a profile twice.
    m_resultsList->clear();
    const QLocale locale;
    for (const QString& name : m_profileNames) {
        // An empty name gets no row, so a row's number need not be the profile's index.
        if (name.isEmpty())
            continue;
        // Constructing the item with the list as parent appends it and gives the list ownership.
        auto* item = new QTreeWidgetItem(m_resultsList);
        item->setText(0, name);
        // A null result means this profile has no recorded check; it still gets a row, so every
        // named profile is listed.
        const AccountResult* result = m_results.find(name);
        if (!result) {
            item->setText(1, QStringLiteral("-"));
            item->setText(2, QStringLiteral("not checked yet"));
            continue;
        }
        // The time alone for a check of today, the date with it otherwise.
        const bool today = result->checkedAt.date() == QDate::currentDate();
        item->setText(1, today ? locale.toString(result->checkedAt.time(), QLocale::ShortFormat)
                               : locale.toString(result->checkedAt, QLocale::ShortFormat));
        // The column is narrow and shows no date for a check of today, so the tooltip gives date
        // and time in full.
        item->setToolTip(1, locale.toString(result->checkedAt, QLocale::LongFormat));
        item->setText(2, result->resultText());
        item->setToolTip(2, result->resultText());
    }
}

// Reads everything again at each show, since the entry, the settings and the results can change
// while the tab is hidden.
void DesktopTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runGuarded(
        [this] {
            refresh();
            refreshResults();
        },
        &m_messages);
}

void DesktopTab::onStartAtLogInToggled(bool checked) {
    QString error;
    // On failure the call leaves its reason in error, which is shown before the box is set again.
    const bool done = checked ? m_entry.enable(&error) : m_entry.disable(&error);
    if (!done)
        m_messages.showError(error);
    // Whether or not the entry was written, the box tells what the desktop will do.
    refresh();
}

void DesktopTab::onNotifyNewMailToggled(bool checked) {
    QString error;
    if (!m_notifications.setNotifyNewMail(checked, &error))
        m_messages.showError(error);
    // Runs after a failure too: if ticking could not be stored and notifyNewMail() still reads
    // false, the box goes back to unticked, without a second write.
    refresh();
}

void DesktopTab::onNotifyFailuresToggled(bool checked) {
    QString error;
    if (!m_notifications.setNotifyAccountFailures(checked, &error))
        m_messages.showError(error);
    // As for new mail, the stored value decides what the box shows, so a failed write does not
    // leave it showing a choice that was not kept.
    refresh();
}

void DesktopTab::onAlwaysSecureToggled(bool checked) {
    QString error;
    if (!m_notifications.setAlwaysSecure(checked, &error))
        m_messages.showError(error);
    // Must come before the signal, which sends the box's state and not checked. If ticking fails
    // and the setting still reads false, the box is unticked here and listeners receive false.
    refresh();
    // The connections follow the file, so a switch that could not be written
    // changes nothing there either.
    Q_EMIT alwaysSecureChanged(m_alwaysSecureBox->isChecked());
}
