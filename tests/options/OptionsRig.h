// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "DialUpLink.h"
#include "DialUpPlatform.h"
#include "FakeDialUpPlatform.h"
#include "Fakes.h"
#include "ProfileStore.h"
#include "SecretStore.h"
#include "TestFolder.h"
#include "OptionsDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

struct SeedProfile {
    QString Description;
    QString Login;
    QString Password;
    bool Checked = true;
};

// One program folder, secret store and phone book, and the options dialog over
// them; Restart ends the dialog the way the program's end does and starts anew.
class OptionsRig {
public:
    // The phone book of the fake dial-up networking; none at all when absent.
    explicit OptionsRig(const QStringList& phoneBook = {}, bool dialUpPresent = true) {
        platform.Entries = phoneBook;
        platform.Present = dialUpPresent;
        link = std::make_unique<DialUpLink>(platform, messages);
    }
    ~OptionsRig() { form.reset(); }

    // Profiles written straight into the table before the dialog opens it.
    bool Seed(const QList<SeedProfile>& profiles) {
        int count = 0;
        ProfileStore store(secrets, count);
        if (!store.LoadProfiles())
            return false;
        for (const SeedProfile& p : profiles) {
            if (!store.AddProfile(p.Description, p.Login, p.Password, p.Checked))
                return false;
        }
        store.CloseTable();
        return true;
    }
    bool SeedNumbered(int n) {
        QList<SeedProfile> profiles;
        for (int i = 1; i <= n; ++i)
            profiles.append({QStringLiteral("Mailbox %1").arg(i, 2, 10, QLatin1Char('0')),
                             QStringLiteral("user%1").arg(i), QStringLiteral("pw%1").arg(i), true});
        return Seed(profiles);
    }

    OptionsDialog& Open(bool show = true) {
        state = CheckState{};
        form = std::make_unique<OptionsDialog>(state, secrets, *link, sound, timer1, messages);
        if (show)
            Show();
        return *form;
    }
    void Show() {
        form->show();
        QCoreApplication::processEvents();
    }
    void Close() { form->close(); }
    // The program's end, then a new start on the same folder and secret store.
    OptionsDialog& Restart() {
        form.reset();
        link = std::make_unique<DialUpLink>(platform, messages);
        return Open();
    }

    template <class T = QWidget> T* W(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    void Click(const char* name) { W<QAbstractButton>(name)->click(); }
    // Keys typed into a field, as the user types them (a disabled field takes none).
    void Type(const char* name, const QString& text) {
        QWidget* field = W(name);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
            spin->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Chooses an entry of a list with the arrow keys, as the user does.
    bool Choose(const char* name, int index) {
        auto* combo = W<QComboBox>(name);
        for (int step = 0; step < 50 && combo->currentIndex() != index; ++step)
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        return combo->currentIndex() == index;
    }
    QString Text(const char* name) const { return W<QLineEdit>(name)->text(); }
    bool Ticked(const char* name) const { return W<QAbstractButton>(name)->isChecked(); }
    bool Enabled(const char* name) const { return W(name)->isEnabled(); }

    TestFolder folder;
    MemorySecretStore secrets;
    FakeDialUpPlatform platform;
    FakeMessages messages;
    std::unique_ptr<DialUpLink> link;
    bool soundPlaying = false;
    FakeSound sound{&soundPlaying};
    QTimer timer1;
    CheckState state;
    std::unique_ptr<OptionsDialog> form;
};
