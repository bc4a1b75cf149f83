// SPDX-License-Identifier: MIT
#pragma once

#include "core/AccountResult.h"
#include "core/Facilities.h"
#include "core/Options.h"
#include "options/FileOpenDialog.h"
#include "store/ProfileStore.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CheckSchedule;
class DesktopTab;
class QAbstractButton;
class QLineEdit;
class QSpinBox;
class DialUpLink;
struct StoredStateLoad;
namespace Ui {
class OptionsDialog;
}

// The options dialog: profiles and every option. Made when the tray first asks
// for it, over the options and profiles the start loaded (StoredState), hidden
// again on close, destroyed at program end.
//
// The options record and the profile store belong to the program; the dialog
// is their only writer after the start.
class OptionsDialog : public QWidget {
    Q_OBJECT
public:
    enum class ProfileState { NoProfiles, Browsing, Edited, Adding };

    // results: each profile's last check, which the Desktop tab lists.
    // loaded: what the start read; the controls show only that.
    OptionsDialog(Options& options, ProfileStore& profiles, const AccountResults& results,
                  const StoredStateLoad& loaded, DialUpLink& link, SoundPlayer& sound,
                  CheckSchedule& schedule, UserMessages& messages, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    DesktopTab& desktopTab() { return *m_desktopTab; }
    FileOpenDialog& soundFileChooser() { return *m_soundFileChooser; }

    // Where the profile part of the dialog stands, read off its controls.
    ProfileState state() const;

    // Set while the dialog itself fills checkMailBox from a stored profile.
    bool loadingFields = false;

    // Handlers, named after their control and event.
    void onShown();
    void onClosed();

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
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The drawn caption bar moves the window: through the window system where it
    // can, or by following the pointer.
    bool dragByCaption(QEvent* event);
    // On a screen smaller than the dialog, the designed page scrolls inside a
    // window as large as the screen's available area.
    void fitOnScreen();
    // The first field in the tab order that can take the focus.
    void focusFirstField();
    void bindOptions();
    void bindOption(QAbstractButton* box, bool Options::*field);
    void bindOption(QLineEdit* edit, QString Options::*field);
    void bindOption(QSpinBox* minutes, int Options::*field);
    void bindOption(QAbstractButton* whenTrue, QAbstractButton* whenFalse, bool Options::*field);
    void connectControls();
    void showStoredState(const StoredStateLoad& loaded);
    void setControlsFromOptions();
    void showProfileList();
    void fillConnectionList();
    void showProfileNames(int selected);
    // The fields show the profile listed at that index; false when there is none.
    bool fillFields(int index);
    void showProfile(const Profile& profile);
    static QString sharedDescriptionText(const QString& description);
    void clearFields();
    void setProfileFieldsEnabled(bool enabled);
    void setEditButtons(bool enabled);

    std::unique_ptr<Ui::OptionsDialog> ui;
    Options& m_options;
    ProfileStore& m_profiles;
    DialUpLink& m_link;
    SoundPlayer& m_sound;
    CheckSchedule& m_schedule;
    UserMessages& m_messages;
    DesktopTab* m_desktopTab = nullptr;
    FileOpenDialog* m_soundFileChooser;
    bool m_adding = false;
    // The profile shown has a password the secret store could not give.
    bool m_passwordUnread = false;
    std::optional<QPoint> m_dragOffset;
    bool m_shownOnce = false;
    // How each option is shown in its control, in the order of bindOptions().
    std::vector<std::function<void(const Options&)>> m_showOption;
};
