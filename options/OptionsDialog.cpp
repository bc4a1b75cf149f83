// SPDX-License-Identifier: MIT
#include "OptionsDialog.h"

#include "ui_OptionsDialog.h"

#include "DialUpLink.h"
#include "ProfileName.h"
#include "Settings.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

const QString NoneEntry = QStringLiteral("None");

// Minutes as the number field holds them: a text that is not a number counts as 1.
int MinutesFromText(const QString& text) {
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    if (!ok)
        return 1;
    return std::clamp(minutes, 1, 1440);
}

const char* const StyleSheet = R"(
OptionsDialog { background-color: rgb(0, 64, 128); }
QLabel, QGroupBox { color: blue; font-weight: bold; }
QGroupBox::title { color: blue; }
#Edit2, #Edit8 { lineedit-password-character: 42; }
#CaptionBar { background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgb(0, 0, 128), stop:1 rgb(16, 132, 208)); }
#CaptionLabel { color: white; font-weight: bold; background: transparent; }
#CaptionClose { color: white; font-weight: bold; background: transparent; border: 1px solid white; }
#TabSheet1, #TabSheet2 { background-color: rgb(212, 208, 200); }
QTabWidget::pane { border: 1px solid rgb(0, 0, 160); background-color: rgb(212, 208, 200); top: -1px; }
QTabBar::tab { width: 178px; height: 18px; padding: 0px; margin: 0px; border: 1px solid rgb(0, 0, 160);
               color: yellow; background-color: rgb(0, 64, 128); }
QTabBar::tab:selected { background-color: blue; color: yellow; font-weight: bold; }
)";

} // namespace

OptionsDialog::OptionsDialog(CheckState& state, SecretStore& secrets, DialUpLink& link, SoundPlayer& sound, QTimer& timer1,
               UserMessages& messages, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::OptionsDialog>()), m_state(state), m_secrets(secrets), m_link(link), m_sound(sound),
      m_timer1(timer1), m_messages(messages), m_profiles(secrets, state.ProfileCount),
      m_openDialog2(new FileOpenDialog(this)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    setFont(QFont(QStringLiteral("Arial"), 8));
    setStyleSheet(QString::fromLatin1(StyleSheet));
    setFixedSize(366, 327);

    m_openDialog2->setObjectName(QStringLiteral("OpenDialog2"));
    m_openDialog2->Filter = QStringLiteral("Wave File|*.wav");
    m_openDialog2->Title = QStringLiteral("Choose a wave file");

    ui->Edit1->installEventFilter(this);
    ui->Edit2->installEventFilter(this);
    ConnectControls();
    FormCreate();
}

OptionsDialog::~OptionsDialog() {
    FormDestroy();
}

template <class Handler> void OptionsDialog::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        m_messages.ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        m_messages.ShowError(QStringLiteral("Unexpected error"));
    }
}

void OptionsDialog::ConnectControls() {
    auto onClick = [this](QAbstractButton* button, void (OptionsDialog::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    // Check boxes react to every change of state, by the user or by the program.
    auto onToggle = [this](QAbstractButton* box, void (OptionsDialog::*handler)()) {
        connect(box, &QAbstractButton::toggled, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    // A radio button reacts only when it becomes chosen.
    auto onChosen = [this](QAbstractButton* radio, void (OptionsDialog::*handler)()) {
        connect(radio, &QAbstractButton::toggled, this, [this, handler](bool on) {
            if (on)
                Guarded([&] { (this->*handler)(); });
        });
    };

    onClick(ui->Button1, &OptionsDialog::Button1Click);
    onClick(ui->Button2, &OptionsDialog::Button2Click);
    onClick(ui->Button3, &OptionsDialog::Button3Click);
    onClick(ui->Button4, &OptionsDialog::Button4Click);
    onClick(ui->Button7, &OptionsDialog::Button7Click);
    onClick(ui->Button8, &OptionsDialog::Button8Click);
    onToggle(ui->CheckBox2, &OptionsDialog::CheckBox2Click);
    onToggle(ui->CheckBox1, &OptionsDialog::CheckBox1Click);
    onToggle(ui->CheckBox3, &OptionsDialog::CheckBox3Click);
    onToggle(ui->CheckBox4, &OptionsDialog::CheckBox4Click);
    onToggle(ui->CheckBox17, &OptionsDialog::CheckBox17Click);
    onToggle(ui->CheckBox19, &OptionsDialog::CheckBox19Click);
    onChosen(ui->Checkbox6, &OptionsDialog::Checkbox6Click);
    onChosen(ui->Checkbox7, &OptionsDialog::Checkbox7Click);

    // The lists react only to the user's choice, not to the dialog selecting an entry.
    connect(ui->ComboBox1, &QComboBox::activated, this, [this] { Guarded([&] { ComboBox1Change(); }); });
    connect(ui->ComboBox3, &QComboBox::activated, this, [this] { Guarded([&] { ComboBox3Change(); }); });

    // Every option control writes its field at once.
    connect(ui->CheckBox5, &QAbstractButton::toggled, this, [this](bool on) { m_options.StartCheck = on; });
    connect(ui->CheckBox21, &QAbstractButton::toggled, this,
            [this](bool on) { m_options.DbClickCheck = on; });
    connect(ui->CheckBox20, &QAbstractButton::toggled, this, [this](bool on) { m_options.CheckOnline = on; });
    connect(ui->CheckBox11, &QAbstractButton::toggled, this, [this](bool on) { m_options.Loopcheck = on; });
    connect(ui->Edit4, &QLineEdit::textChanged, this, [this](const QString& t) { m_options.Proxy = t; });
    connect(ui->Edit6, &QLineEdit::textChanged, this, [this](const QString& t) { m_options.Proxyport = t; });
    connect(ui->Edit7, &QLineEdit::textChanged, this, [this](const QString& t) { m_options.Proxyuser = t; });
    connect(ui->Edit8, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_options.Proxypasswd = t; });
    connect(ui->Edit5, &QLineEdit::textChanged, this, [this](const QString& t) { m_options.Playfile = t; });
    // The field's own text, so that a text that is not (yet) a number counts too.
    if (auto* spinText = ui->SpinEdit1->findChild<QLineEdit*>())
        connect(spinText, &QLineEdit::textChanged, this,
                [this](const QString& t) { m_options.Time = MinutesFromText(t); });

    connect(ui->CaptionClose, &QToolButton::clicked, this, &QWidget::close);
}

// ---------------------------------------------------------------- life cycle

void OptionsDialog::FormCreate() {
    LoadingFields = false;

    Options loaded;
    QString error;
    if (!LoadOptions(loaded, m_secrets, &error)) {
        m_options = loaded;
        m_messages.ShowError(error);
        return;
    }
    SetControlsFromOptions(loaded);
    m_options.RAS = loaded.RAS;
    m_options.RASSelection = loaded.RASSelection;
    if (m_options.RAS != 0) {
        const QStringList entries = m_link.DialUpEntries();
        if (m_options.RAS <= entries.size())
            m_link.SetService(entries.at(m_options.RAS - 1));
    }

    ArmTimer1();

    if (!LoadProfileList())
        return;
    FillComboBox3();
    const bool dialUp = ui->Checkbox7->isChecked();
    ui->Label3D14->setEnabled(dialUp);
    ui->ComboBox3->setEnabled(dialUp);
}

// Each value goes into its control, so the control's reaction runs wherever the
// state changes from the designed one.
void OptionsDialog::SetControlsFromOptions(const Options& loaded) {
    m_options = loaded;
    ui->CheckBox1->setChecked(loaded.AutoCheck);
    ui->SpinEdit1->setValue(loaded.Time);
    ui->CheckBox3->setChecked(loaded.PlayCheck);
    ui->Edit5->setText(loaded.Playfile);
    ui->CheckBox11->setChecked(loaded.Loopcheck);
    ui->CheckBox4->setChecked(loaded.ProxyCheck);
    ui->Edit4->setText(loaded.Proxy);
    ui->Edit6->setText(loaded.Proxyport);
    ui->Edit7->setText(loaded.Proxyuser);
    ui->Edit8->setText(loaded.Proxypasswd);
    ui->CheckBox5->setChecked(loaded.StartCheck);
    ui->CheckBox17->setChecked(loaded.NoHangup);
    ui->CheckBox19->setChecked(loaded.Hangup);
    ui->CheckBox20->setChecked(loaded.CheckOnline);
    ui->CheckBox21->setChecked(loaded.DbClickCheck);
    // Neither radio button is chosen before, so this reaction always runs.
    if (loaded.Internet)
        ui->Checkbox6->setChecked(true);
    else
        ui->Checkbox7->setChecked(true);
}

void OptionsDialog::ArmTimer1() {
    m_timer1.setInterval(m_options.Time * 60000);
    if (m_options.AutoCheck)
        m_timer1.start();
    else
        m_timer1.stop();
}

bool OptionsDialog::LoadProfileList() {
    QString error;
    if (!m_profiles.LoadProfiles(&error)) {
        m_messages.ShowError(error.isEmpty() ? QStringLiteral("Unable to open the profile table.") : error);
        return false;
    }
    ShowProfileNames(-1);
    if (m_state.ProfileCount > 0 && !m_profiles.ProfileNames.isEmpty()) {
        ui->ComboBox1->setEnabled(true);
        SetProfileFieldsEnabled(true);
        ui->Button4->setEnabled(true);
        ui->ComboBox1->setCurrentIndex(0);
        FillFields(m_profiles.ProfileNames.constFirst());
    }
    return true;
}

void OptionsDialog::FillComboBox3() {
    ui->ComboBox3->clear();
    ui->ComboBox3->addItem(NoneEntry);
    ui->ComboBox3->addItems(m_link.DialUpEntries());
    if (m_options.RAS >= 0 && m_options.RAS < ui->ComboBox3->count()) {
        ui->ComboBox3->setCurrentIndex(m_options.RAS);
    } else {
        // An entry that is no longer there counts as "None"; RAS keeps its value.
        ui->ComboBox3->setCurrentIndex(0);
        m_options.RASSelection = 0;
    }
}

void OptionsDialog::FormShow() {
    SetEditButtons(false);
    const bool sound = ui->CheckBox3->isChecked();
    ui->Edit5->setEnabled(sound);
    ui->Button7->setEnabled(sound);
    ui->Button8->setEnabled(sound);
    ui->CheckBox11->setEnabled(sound);
}

void OptionsDialog::FormClose() {
    if (ui->ComboBox3->currentText() == NoneEntry)
        ui->Checkbox6->setChecked(true);
    ArmTimer1();
}

void OptionsDialog::FormDestroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_profiles.CloseTable();
    QString error;
    if (!SaveOptions(m_options, m_secrets, &error))
        m_messages.ShowError(error);
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    Guarded([&] { FormShow(); });
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
    Guarded([&] { FormClose(); });
    event->accept(); // hidden, not destroyed
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        if (watched == ui->Edit1)
            Guarded([&] { Edit1KeyDown(); });
        else if (watched == ui->Edit2)
            Guarded([&] { Edit2KeyDown(); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- profiles

OptionsDialog::ProfileState OptionsDialog::State() const {
    if (m_adding)
        return ProfileState::Adding;
    if (!ui->ComboBox1->isEnabled())
        return ProfileState::NoProfiles;
    return ui->Button2->isEnabled() ? ProfileState::Edited : ProfileState::Browsing;
}

void OptionsDialog::ShowProfileNames(int selected) {
    const QSignalBlocker block(ui->ComboBox1);
    ui->ComboBox1->clear();
    ui->ComboBox1->addItems(m_profiles.ProfileNames);
    ui->ComboBox1->setCurrentIndex(selected);
}

// Filling is not an edit: Save and Cancel stay as they are.
bool OptionsDialog::FillFields(const QString& description) {
    const std::optional<Profile> profile = m_profiles.ReadProfile(description);
    if (!profile)
        return false;
    ui->Edit1->setText(profile->Name);
    ui->Edit2->setText(profile->Password);
    LoadingFields = true;
    ui->CheckBox2->setChecked(profile->Checked);
    LoadingFields = false;
    return true;
}

void OptionsDialog::ClearFields() {
    ui->Edit1->clear();
    ui->Edit2->clear();
    LoadingFields = true;
    ui->CheckBox2->setChecked(false);
    LoadingFields = false;
}

void OptionsDialog::SetProfileFieldsEnabled(bool enabled) {
    ui->Edit1->setEnabled(enabled);
    ui->Edit2->setEnabled(enabled);
    ui->CheckBox2->setEnabled(enabled);
}

void OptionsDialog::SetEditButtons(bool enabled) {
    ui->Button2->setEnabled(enabled);
    ui->Button3->setEnabled(enabled);
}

QString OptionsDialog::NewDescriptionProblem(const QString& description) const {
    QString problem = ProfileNameProblem(description);
    if (!problem.isEmpty())
        return problem;
    // What the table keeps is cut and stripped of trailing spaces: that is the name
    // every later lookup and the page file go by.
    const QString stored = ProfileStore::StoredDescription(description);
    problem = ProfileNameProblem(stored);
    if (!problem.isEmpty())
        return problem;
    for (const QString& existing : m_profiles.ProfileNames) {
        if (ProfileStore::StoredDescription(existing) == stored)
            return QStringLiteral("A profile named \"%1\" exists already.").arg(stored);
    }
    return {};
}

bool OptionsDialog::InTable(const QString& description) {
    DbfTable& table = m_profiles.Table();
    if (!table.IsOpen())
        return false;
    table.Find(description);
    return table.Found() &&
           table.GetField(QStringLiteral("Profile")) == ProfileStore::StoredDescription(description);
}

void OptionsDialog::Button1Click() {
    if (m_state.ProfileCount >= MaxClientSlots) {
        m_messages.ShowError(
            QStringLiteral("At most %1 profiles can be checked; delete one before adding another.")
                .arg(MaxClientSlots));
        return;
    }
    ui->Button1->setEnabled(false);
    ui->Button4->setEnabled(false);
    SetEditButtons(true);
    ui->Edit3->show();
    ui->ComboBox1->setEnabled(false);
    SetProfileFieldsEnabled(true);
    ++m_state.ProfileCount;
    ui->Edit3->setText(QStringLiteral("My Account") + QString::number(m_state.ProfileCount));
    ui->Edit2->clear();
    ui->Edit1->clear();
    ui->Edit3->setFocus();
    m_adding = true;
}

void OptionsDialog::Button2Click() {
    if (m_adding) {
        const QString description = ui->Edit3->text();
        const QString problem = NewDescriptionProblem(description);
        if (!problem.isEmpty()) {
            m_messages.ShowError(problem);
            ui->Edit3->setFocus();
            return;
        }
        const qsizetype before = m_profiles.ProfileNames.size();
        QString error;
        if (!m_profiles.AddProfile(description, ui->Edit1->text(), ui->Edit2->text(),
                                   ui->CheckBox2->isChecked(), &error)) {
            m_messages.ShowError(error);
            // A record that reached the table (its password did not) must be listed,
            // or the next Save would add it a second time.
            if (!InTable(description))
                return;
        }
        ui->ComboBox1->setEnabled(true);
        if (m_profiles.ProfileNames.size() == before)
            m_profiles.ProfileNames.append(description);
        ui->Edit3->hide();
        ui->Button1->setEnabled(true);
        SetEditButtons(false);
        ui->Button4->setEnabled(true);
        m_adding = false;
        ShowProfileNames(static_cast<int>(m_profiles.ProfileNames.size()) - 1);
        return;
    }
    ui->ComboBox1->setEnabled(true);
    QString error;
    if (!m_profiles.UpdateProfile(ui->ComboBox1->currentText(), ui->Edit1->text(), ui->Edit2->text(),
                                  ui->CheckBox2->isChecked(), &error)) {
        m_messages.ShowError(error);
        return;
    }
    ui->Edit3->hide();
    ui->Button1->setEnabled(true);
    SetEditButtons(false);
    ui->Button4->setEnabled(true);
}

void OptionsDialog::Button3Click() {
    if (m_adding) {
        m_adding = false;
        --m_state.ProfileCount;
        ui->ComboBox1->setEnabled(true);
        ui->Edit3->hide();
        const QString selected = ui->ComboBox1->currentText();
        if (ui->ComboBox1->currentIndex() < 0 || !FillFields(selected))
            ClearFields();
        ui->Button1->setEnabled(true);
        SetEditButtons(false);
        ui->Button4->setEnabled(!selected.isEmpty());
        if (selected.isEmpty()) {
            SetProfileFieldsEnabled(false);
            ui->ComboBox1->setEnabled(false);
        }
        return;
    }
    ui->ComboBox1->setEnabled(true);
    FillFields(ui->ComboBox1->currentText());
    ui->Edit3->hide();
    ui->Button1->setEnabled(true);
    SetEditButtons(false);
    ui->Button4->setEnabled(true);
}

void OptionsDialog::Button4Click() {
    const int index = ui->ComboBox1->currentIndex();
    if (index < 0)
        return;
    const QString description = ui->ComboBox1->currentText();
    const qsizetype before = m_profiles.ProfileNames.size();
    QString error;
    if (!m_profiles.DeleteProfile(description, &error)) {
        m_messages.ShowError(error);
        // Once the record is gone from the table, it must go from the list as well:
        // the check visits every listed profile.
        if (InTable(description))
            return;
    }
    if (m_profiles.ProfileNames.size() == before && index < before)
        m_profiles.ProfileNames.removeAt(index);
    --m_state.ProfileCount;
    if (m_state.ProfileCount <= 0 || m_profiles.ProfileNames.isEmpty()) {
        ShowProfileNames(-1);
        ui->Edit1->clear();
        ui->Edit2->clear();
        SetProfileFieldsEnabled(false);
        ui->ComboBox1->setEnabled(false);
        ui->Button4->setEnabled(false);
        SetEditButtons(false);
        return;
    }
    ShowProfileNames(0);
    FillFields(m_profiles.ProfileNames.constFirst());
}

void OptionsDialog::ComboBox1Change() {
    FillFields(ui->ComboBox1->currentText());
}

void OptionsDialog::Edit1KeyDown() {
    SetEditButtons(true);
}

void OptionsDialog::Edit2KeyDown() {
    SetEditButtons(true);
}

void OptionsDialog::CheckBox2Click() {
    if (!LoadingFields)
        SetEditButtons(true);
}

// ---------------------------------------------------------------- options

void OptionsDialog::CheckBox1Click() {
    m_options.AutoCheck = ui->CheckBox1->isChecked();
    ui->SpinEdit1->setEnabled(m_options.AutoCheck);
}

void OptionsDialog::CheckBox3Click() {
    m_options.PlayCheck = ui->CheckBox3->isChecked();
    ui->Edit5->setEnabled(m_options.PlayCheck);
    ui->Button7->setEnabled(m_options.PlayCheck);
    ui->Button8->setEnabled(m_options.PlayCheck);
    ui->CheckBox11->setEnabled(m_options.PlayCheck);
}

void OptionsDialog::CheckBox4Click() {
    m_options.ProxyCheck = ui->CheckBox4->isChecked();
    for (QLineEdit* edit : {ui->Edit4, ui->Edit6, ui->Edit7, ui->Edit8})
        edit->setEnabled(m_options.ProxyCheck);
}

void OptionsDialog::CheckBox17Click() {
    m_options.NoHangup = ui->CheckBox17->isChecked();
    if (m_options.NoHangup)
        ui->CheckBox19->setChecked(false);
}

void OptionsDialog::CheckBox19Click() {
    m_options.Hangup = ui->CheckBox19->isChecked();
    if (m_options.Hangup)
        ui->CheckBox17->setChecked(false);
}

void OptionsDialog::Checkbox6Click() {
    m_options.Internet = true;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Label3D14, ui->ComboBox3, ui->CheckBox17,
                                                      ui->CheckBox19, ui->CheckBox20})
        w->setEnabled(false);
}

void OptionsDialog::Checkbox7Click() {
    m_options.Internet = false;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Label3D14, ui->ComboBox3, ui->CheckBox17,
                                                      ui->CheckBox19, ui->CheckBox20})
        w->setEnabled(true);
}

void OptionsDialog::ComboBox3Change() {
    const int index = ui->ComboBox3->currentIndex();
    if (index < 0)
        return;
    if (ui->ComboBox3->currentText() == NoneEntry) {
        m_options.RASSelection = 0;
        ui->Checkbox6->setChecked(true);
        return;
    }
    m_options.RAS = index;
    m_options.RASSelection = index;
    m_link.SetService(ui->ComboBox3->currentText());
}

void OptionsDialog::Button7Click() {
    if (m_openDialog2->Execute(this))
        ui->Edit5->setText(m_openDialog2->FileName);
}

void OptionsDialog::Button8Click() {
    if (!ui->Edit5->text().isEmpty())
        m_sound.PlayFile(ui->Edit5->text());
}
