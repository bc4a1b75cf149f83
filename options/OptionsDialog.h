// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "Facilities.h"
#include "FileOpenDialog.h"
#include "Options.h"
#include "ProfileStore.h"

#include <QWidget>

#include <memory>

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

    OptionsDialog(CheckState& state, SecretStore& secrets, DialUpLink& link, SoundPlayer& sound, QTimer& timer1,
           UserMessages& messages, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    Options& Opts() { return m_options; }
    const Options& Opts() const { return m_options; }
    ProfileStore& Profiles() { return m_profiles; }
    FileOpenDialog& OpenDialog2() { return *m_openDialog2; }

    // Where the profile part of the dialog stands, read off its controls.
    ProfileState State() const;

    // Set while the dialog itself fills CheckBox2 from a stored profile.
    bool LoadingFields = false;

    // Handlers, named after their control and event.
    void FormCreate();
    void FormShow();
    void FormClose();
    // Closes the profile table and saves the settings, once; the program's end
    // sequence calls it before the dialog goes, the destructor calls it otherwise.
    void FormDestroy();

    void Button1Click(); // New
    void Button2Click(); // Save
    void Button3Click(); // Cancel
    void Button4Click(); // Delete
    void ComboBox1Change();
    void Edit1KeyDown();
    void Edit2KeyDown();
    void CheckBox2Click();

    void CheckBox1Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox17Click();
    void CheckBox19Click();
    void Checkbox6Click();
    void Checkbox7Click();
    void ComboBox3Change();
    void Button7Click(); // Browse
    void Button8Click(); // Play

    // Why a new description cannot be stored; empty when it can.
    QString NewDescriptionProblem(const QString& description) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectControls();
    void SetControlsFromOptions(const Options& loaded);
    void ArmTimer1();
    bool LoadProfileList();
    void FillComboBox3();
    void ShowProfileNames(int selected);
    bool FillFields(const QString& description);
    // Whether the table holds a live record of exactly this description.
    bool InTable(const QString& description);
    void ClearFields();
    void SetProfileFieldsEnabled(bool enabled);
    void SetEditButtons(bool enabled);
    template <class Handler> void Guarded(Handler&& handler);

    std::unique_ptr<Ui::OptionsDialog> ui;
    CheckState& m_state;
    SecretStore& m_secrets;
    DialUpLink& m_link;
    SoundPlayer& m_sound;
    QTimer& m_timer1;
    UserMessages& m_messages;
    Options m_options;
    ProfileStore m_profiles;
    FileOpenDialog* m_openDialog2;
    bool m_adding = false;
    bool m_destroyed = false;
    bool m_shownOnce = false;
};
