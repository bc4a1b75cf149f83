// SPDX-License-Identifier: MIT
#pragma once

#include "core/CheckSchedule.h"
#include "core/Config.h"
#include "dialup/DialUpLink.h"
#include "dialup/DialUpPlatform.h"
#include "options/OptionsDialog.h"
#include "store/ProfileStore.h"
#include "store/SecretStore.h"
#include "store/StoredState.h"
#include "tests/support/FakeDialUpPlatform.h"
#include "tests/support/Fakes.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/TestFolder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <memory>

struct SeedProfile {
    QString description;
    QString login;
    QString password;
    bool checked = true;
};

// One program folder, secret store and phone book, the stored state the start
// loads and the options dialog over them; end() ends the way the program's end
// does, restart() then starts anew.
class OptionsRig {
public:
    // The phone book of the fake dial-up networking; none at all when absent.
    explicit OptionsRig(const QStringList& phoneBook = {}, bool dialUpPresent = true) {
        platform.entries = phoneBook;
        platform.present = dialUpPresent;
        link = std::make_unique<DialUpLink>(platform, messages);
    }
    ~OptionsRig() { end(); }

    // Profiles written straight into the table before the start opens it.
    bool seed(const QList<SeedProfile>& seeds) {
        ProfileStore store(secrets);
        if (!store.loadProfiles())
            return false;
        for (const SeedProfile& p : seeds) {
            if (!store.addProfile(p.description, p.login, p.password, p.checked))
                return false;
        }
        store.closeTable();
        return true;
    }
    bool seedNumbered(int n) {
        QList<SeedProfile> seeds;
        for (int i = 1; i <= n; ++i)
            seeds.append({QStringLiteral("Mailbox %1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("user%1").arg(i), QStringLiteral("pw%1").arg(i), true});
        return seed(seeds);
    }

    // The program's start: the stored state is loaded, then the dialog made.
    OptionsDialog& open(bool shown = true) {
        start();
        return makeDialog(shown);
    }
    void start() {
        options = Options{};
        profiles = std::make_unique<ProfileStore>(secrets);
        stored = std::make_unique<StoredState>(options, *profiles, secrets, *link, schedule, messages);
        stored->load();
    }
    OptionsDialog& makeDialog(bool shown = true) {
        dialog = std::make_unique<OptionsDialog>(options, *profiles, results, stored->loaded(), *link, sound,
                                                 schedule, messages);
        if (shown)
            show();
        return *dialog;
    }
    // The program's end: the dialog goes and the stored state is saved.
    void end() {
        dialog.reset();
        stored.reset();
        profiles.reset();
    }
    void show() {
        dialog->show();
        QCoreApplication::processEvents();
    }
    void close() { dialog->close(); }
    // The program's end, then a new start on the same folder and secret store.
    OptionsDialog& restart() {
        end();
        link = std::make_unique<DialUpLink>(platform, messages);
        return open();
    }

    template <class T = QWidget> T* w(const char* name) const {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    void click(const char* name) { w<QAbstractButton>(name)->click(); }
    // Keys typed into a field, as the user types them (a disabled field takes none).
    void type(const char* name, const QString& text) {
        QWidget* field = w(name);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
            spin->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Chooses an entry of a list with the arrow keys, as the user does.
    bool choose(const char* name, int index) {
        auto* combo = w<QComboBox>(name);
        for (int step = 0; step < 50 && combo->currentIndex() != index; ++step)
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        return combo->currentIndex() == index;
    }
    QString text(const char* name) const { return w<QLineEdit>(name)->text(); }
    bool ticked(const char* name) const { return w<QAbstractButton>(name)->isChecked(); }
    bool enabled(const char* name) const { return w(name)->isEnabled(); }

    TestFolder folder;
    FakeSecretStore secrets;
    FakeDialUpPlatform platform;
    FakeMessages messages;
    std::unique_ptr<DialUpLink> link;
    FakeSound sound;
    Options options;
    CheckSchedule schedule{options};
    AccountResults results;
    std::unique_ptr<ProfileStore> profiles;
    std::unique_ptr<StoredState> stored;
    std::unique_ptr<OptionsDialog> dialog;
};
