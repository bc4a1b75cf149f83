// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "Facilities.h"
#include "FileOpenDialog.h"
#include "Options.h"
#include "ProfileStore.h"

#include <QWidget>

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
// The dialog owns the options record and the profile store; the check cycle and
// the tray read them through Opts() and Profiles().
class OptionsDialog : public QWidget {
    Q_OBJECT
public:
    enum class ProfileState { NoProfiles, Browsing, Edited, Adding };

    OptionsDialog(CheckState& state, SecretStore& secrets, DialUpLink& link, SoundPlayer& sound,
                  QTimer& checkTimer, UserMessages& messages, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    Options& opts() { return m_options; }
    const Options& opts() const { return m_options; }
    ProfileStore& profiles() { return m_profiles; }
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
    // Whether the table holds a live record of exactly this description.
    bool inTable(const QString& description);
    void clearFields();
    void setProfileFieldsEnabled(bool enabled);
    void setEditButtons(bool enabled);
    template <class Handler> void guarded(Handler&& handler);

    std::unique_ptr<Ui::OptionsDialog> ui;
    CheckState& m_state;
    SecretStore& m_secrets;
    DialUpLink& m_link;
    SoundPlayer& m_sound;
    QTimer& m_checkTimer;
    UserMessages& m_messages;
    Options m_options;
    ProfileStore m_profiles;
    DesktopTab* m_desktopTab = nullptr;
    FileOpenDialog* m_soundFileChooser;
    bool m_adding = false;
    bool m_destroyed = false;
    // The profile shown has a password the secret store could not give.
    bool m_passwordUnread = false;
    bool m_shownOnce = false;
};
