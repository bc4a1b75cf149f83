// SPDX-License-Identifier: MIT
#pragma once

#include "AccountResult.h"
#include "Facilities.h"
#include "FileOpenDialog.h"
#include "Options.h"
#include "ProfileStore.h"

#include <QWidget>

#include <functional>
#include <memory>

class DesktopTab;
class DialUpLink;
class QTimer;
namespace Ui {
class OptionsDialog;
}

// The options dialog: profiles and every option. Created once at start-up (its
// creation loads the settings and the profile table and arms the check timer),
// hidden until shown from the tray, hidden again on close, destroyed at program
// end, which closes the table and saves the settings.
//
// The options record and the profile store belong to the program; the dialog
// is their only writer.
class OptionsDialog : public QWidget {
    Q_OBJECT
public:
    enum class ProfileState { NoProfiles, Browsing, Edited, Adding };

    // results: each profile's last check, which the Desktop tab lists.
    OptionsDialog(Options& options, ProfileStore& profiles, const AccountResults& results,
                  SecretStore& secrets, DialUpLink& link, SoundPlayer& sound, QTimer& checkTimer,
                  UserMessages& messages, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    DesktopTab& desktopTab() { return *m_desktopTab; }
    FileOpenDialog& soundFileChooser() { return *m_soundFileChooser; }

    // Where the profile part of the dialog stands, read off its controls.
    ProfileState state() const;

    // Set while the dialog itself fills checkMailBox from a stored profile.
    bool loadingFields = false;

    // Handlers, named after their control and event.
    void loadStoredState();
    void onShown();
    void onClosed();
    // Closes the profile table and saves the settings, once; the program's end
    // sequence calls it before the dialog goes, the destructor calls it otherwise.
    void finish();
    // The program ends before its stored state was loaded whole: the table is
    // closed and nothing is written.
    void closeWithoutSaving();

    void onNewClicked();           // New
    void onSaveClicked();          // Save
    void onCancelClicked();        // Cancel
    void onDeleteProfileClicked(); // Delete
    void onDescriptionChosen();
    void onLoginEdited();
    void onPasswordEdited();
    void onCheckMailClicked();

    void onAutoCheckClicked();
    void onPlaySoundClicked();
    void onProxyClicked();
    void onNoHangUpClicked();
    void onForceHangUpClicked();
    void onDedicatedLineClicked();
    void onDialUpClicked();
    void onConnectionChosen();
    void onBrowseClicked(); // Browse
    void onPlayClicked();   // Play

    // Why a new description cannot be stored; empty when it can.
    QString newDescriptionProblem(const QString& description) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    void setControlsFromOptions(const Options& loaded);
    void armCheckTimer();
    bool loadProfileList();
    void fillConnectionList();
    void showProfileNames(int selected);
    bool fillFields(const QString& description);
    void clearFields();
    void setProfileFieldsEnabled(bool enabled);
    void setEditButtons(bool enabled);
    void guarded(const std::function<void()>& handler);

    std::unique_ptr<Ui::OptionsDialog> ui;
    Options& m_options;
    ProfileStore& m_profiles;
    SecretStore& m_secrets;
    DialUpLink& m_link;
    SoundPlayer& m_sound;
    QTimer& m_checkTimer;
    UserMessages& m_messages;
    DesktopTab* m_desktopTab = nullptr;
    FileOpenDialog* m_soundFileChooser;
    bool m_adding = false;
    bool m_destroyed = false;
    // The profile shown has a password the secret store could not give.
    bool m_passwordUnread = false;
    bool m_shownOnce = false;
};
