// SPDX-License-Identifier: MIT
#include "options/OptionsDialog.h"

#include "ui_OptionsDialog.h"

#include "core/CheckSchedule.h"
#include "core/Config.h"
#include "core/ProfileName.h"
#include "dialup/DialUpLink.h"
#include "gui/FixedLooks.h"
#include "gui/HandlerGuard.h"
#include "options/DesktopTab.h"
#include "store/StoredState.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QWindow>

#include <algorithm>

namespace {

// Shows the mail options and the account profiles and takes the user's changes to them. Option
// controls write into m_options the moment they change, while profile fields reach m_profiles
// through Save. The constructor wires the controls first and then loads the stored values into
// them, so the same handlers that serve the user also set what is enabled. Whether a profile is
// being added, edited or just viewed follows from m_adding and from the enabled state of the list
// and the Save button. Closing hides the window and arms the check timer from the options as they
// then stand.
const QString NoneEntry = QStringLiteral("None");

// Minutes as the number field holds them: a text that is not a number counts as 1.
int minutesFromText(const QString& text) {
    // Runs on every change of the interval text, so half-typed values pass through: an emptied
    // field gives 1, "90" gives 90, "0" gives 1 and "5000" gives 1440.
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    if (!ok)
        return 1;
    return std::clamp(minutes, 1, 1440);
}

const char* const StyleSheet = R"(
OptionsDialog, #optionsPage { background-color: rgb(0, 64, 128); }
QLabel, QGroupBox { color: blue; font-weight: bold; }
QGroupBox::title { color: blue; }
#passwordEdit, #proxyPasswordEdit { lineedit-password-character: 42; }
/* The profile list drops down as a list of four rows that scrolls, not as a menu of all. */
#descriptionCombo { combobox-popup: 0; }
#captionBar { background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgb(0, 0, 128), stop:1 rgb(16, 132, 208)); }
#captionLabel { color: white; font-weight: bold; background: transparent; }
#captionCloseButton { color: white; font-weight: bold; background-color: rgb(0, 0, 128); border: 1px solid white; }
#mailServerTab, #dialUpTab, #desktopTab { background-color: rgb(212, 208, 200); }
QTabWidget::pane { border: 1px solid rgb(0, 0, 160); background-color: rgb(212, 208, 200); top: -1px; }
/* The three tabs share the window's width. */
QTabBar::tab { width: 120px; height: 18px; padding: 0px; margin: 0px; border: 1px solid rgb(0, 0, 160);
               color: yellow; background-color: rgb(0, 64, 128); }
QTabBar::tab:selected { background-color: blue; color: yellow; font-weight: bold; }
)";

} // namespace

OptionsDialog::OptionsDialog(Options& options, ProfileStore& profiles, const AccountResults& results,
                             const StoredStateLoad& loaded, DialUpLink& link, SoundPlayer& sound,
                             CheckSchedule& schedule, UserMessages& messages, QWidget* parent)
    // No frame of the window manager: the dialog draws its own caption bar.
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::OptionsDialog>()),
      m_options(options), m_profiles(profiles), m_link(link), m_sound(sound), m_schedule(schedule),
      m_messages(messages), m_soundFileChooser(new FileOpenDialog(this)) {
    ui->setupUi(this);
    // The tab of the desktop session, after the two of the mail options; it keeps its own logic.
    m_desktopTab = new DesktopTab(
        AutostartEntry(AutostartEntry::userConfigHome(), QCoreApplication::applicationFilePath()),
        NotificationSettings(AutostartEntry::userConfigHome()), results, m_profiles.profileNames(),
        m_messages, ui->tabs);
    ui->tabs->addTab(m_desktopTab, QStringLiteral("Desktop"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(366, 327);
    setFont(QFont(QStringLiteral("Arial"), 8));
    fitOnScreen();
    // The style sheet fixes the caption bar, the tabs and the pages; the palette fixes
    // every other colour, so the desktop's palette cannot put its text on these pages.
    useFixedLightPalette(this);
    setStyleSheet(QString::fromLatin1(StyleSheet));
    // The three tabs always fit side by side: never scroll arrows.
    ui->tabs->tabBar()->setUsesScrollButtons(false);
    ui->tabs->tabBar()->setExpanding(false);
    // The caption's close button is for the pointer; Escape does the same from the keyboard.
    ui->captionCloseButton->setFocusPolicy(Qt::NoFocus);
    ui->captionBar->installEventFilter(this);
    ui->captionLabel->installEventFilter(this);

    m_soundFileChooser->setObjectName(QStringLiteral("soundFileChooser"));
    m_soundFileChooser->filter = QStringLiteral("Wave File|*.wav");
    m_soundFileChooser->title = QStringLiteral("Choose a wave file");

    ui->loginEdit->installEventFilter(this);
    ui->passwordEdit->installEventFilter(this);
    bindOptions();
    connectControls();
    showStoredState(loaded);
}

// Defined here because deleting the form through its unique_ptr needs the complete type, which
// ui_OptionsDialog.h brings in.
OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::connectControls() {
    auto onClick = [this](QAbstractButton* button, void (OptionsDialog::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, guarded(this, handler, &m_messages));
    };
    // Check boxes react to every change of state, by the user or by the program.
    auto onToggle = [this](QAbstractButton* box, void (OptionsDialog::*handler)()) {
        connect(box, &QAbstractButton::toggled, this, guarded(this, handler, &m_messages));
    };
    // A radio button reacts only when it becomes chosen.
    auto onChosen = [this](QAbstractButton* radio, void (OptionsDialog::*handler)()) {
        connect(radio, &QAbstractButton::toggled, this, [this, handler](bool on) {
            if (on)
                runGuarded([this, handler] { (this->*handler)(); }, &m_messages);
        });
    };

    onClick(ui->newButton, &OptionsDialog::onNewClicked);
    onClick(ui->saveButton, &OptionsDialog::onSaveClicked);
    onClick(ui->cancelButton, &OptionsDialog::onCancelClicked);
    onClick(ui->deleteProfileButton, &OptionsDialog::onDeleteProfileClicked);
    onClick(ui->browseButton, &OptionsDialog::onBrowseClicked);
    onClick(ui->playButton, &OptionsDialog::onPlayClicked);
    onToggle(ui->checkMailBox, &OptionsDialog::onCheckMailClicked);
    onToggle(ui->autoCheckBox, &OptionsDialog::onAutoCheckClicked);
    onToggle(ui->playSoundBox, &OptionsDialog::onPlaySoundClicked);
    onToggle(ui->proxyBox, &OptionsDialog::onProxyClicked);
    onToggle(ui->noHangUpBox, &OptionsDialog::onNoHangUpClicked);
    onToggle(ui->forceHangUpBox, &OptionsDialog::onForceHangUpClicked);
    onChosen(ui->dedicatedLineRadio, &OptionsDialog::onDedicatedLineClicked);
    onChosen(ui->dialUpRadio, &OptionsDialog::onDialUpClicked);

    // The lists react only to the user's choice, not to the dialog selecting an entry.
    connect(ui->descriptionCombo, &QComboBox::activated, this,
            guarded(this, &OptionsDialog::onDescriptionChosen, &m_messages));
    connect(ui->connectionCombo, &QComboBox::activated, this,
            guarded(this, &OptionsDialog::onConnectionChosen, &m_messages));

    connect(ui->captionCloseButton, &QToolButton::clicked, this,
            [this] { runGuarded([this] { close(); }, &m_messages); });
}

// ---------------------------------------------------------------- option controls

// Every option but the dial-up entry (the connection list) has one control,
// which writes its field at once on every change, by the user or by the
// dialog. They are bound before the reactions are connected, so a reaction
// finds its field written already; they are shown in this order.
void OptionsDialog::bindOptions() {
    bindOption(ui->autoCheckBox, &Options::autoCheck);
    bindOption(ui->intervalSpin, &Options::checkIntervalMinutes);
    bindOption(ui->playSoundBox, &Options::playSound);
    bindOption(ui->soundFileEdit, &Options::soundFile);
    bindOption(ui->loopingBox, &Options::loopSound);
    bindOption(ui->proxyBox, &Options::useProxy);
    bindOption(ui->proxyEdit, &Options::proxyHost);
    bindOption(ui->proxyPortEdit, &Options::proxyPort);
    bindOption(ui->proxyUserEdit, &Options::proxyUser);
    bindOption(ui->proxyPasswordEdit, &Options::proxyPassword);
    bindOption(ui->startupCheckBox, &Options::checkAtStartup);
    bindOption(ui->noHangUpBox, &Options::stayConnected);
    bindOption(ui->forceHangUpBox, &Options::forceHangUp);
    bindOption(ui->onlineOnlyBox, &Options::checkOnlyWhenOnline);
    bindOption(ui->doubleClickCheckBox, &Options::doubleClickChecks);
    // Last: neither radio button is chosen before, so its reaction always runs.
    bindOption(ui->dedicatedLineRadio, ui->dialUpRadio, &Options::dedicatedLine);
}

void OptionsDialog::bindOption(QAbstractButton* box, bool Options::*field) {
    connect(box, &QAbstractButton::toggled, this,
            [this, field](bool on) { runGuarded([&] { m_options.*field = on; }, &m_messages); });
    m_showOption.push_back([box, field](const Options& options) { box->setChecked(options.*field); });
}

void OptionsDialog::bindOption(QLineEdit* edit, QString Options::*field) {
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& text) {
        runGuarded([&] { m_options.*field = text; }, &m_messages);
    });
    m_showOption.push_back([edit, field](const Options& options) { edit->setText(options.*field); });
}

void OptionsDialog::bindOption(QSpinBox* minutes, int Options::*field) {
    // The field's own text, so that a text that is not (yet) a number counts too.
    if (auto* text = minutes->findChild<QLineEdit*>())
        connect(text, &QLineEdit::textChanged, this, [this, field](const QString& typed) {
            runGuarded([&] { m_options.*field = minutesFromText(typed); }, &m_messages);
        });
    m_showOption.push_back([minutes, field](const Options& options) { minutes->setValue(options.*field); });
}

// A pair of radio buttons: the first chosen when the field is true, the second when false.
void OptionsDialog::bindOption(QAbstractButton* whenTrue, QAbstractButton* whenFalse, bool Options::*field) {
    connect(whenTrue, &QAbstractButton::toggled, this,
            [this, field](bool on) { runGuarded([&] { m_options.*field = on; }, &m_messages); });
    m_showOption.push_back([whenTrue, whenFalse, field](const Options& options) {
        (options.*field ? whenTrue : whenFalse)->setChecked(true);
    });
}

// ---------------------------------------------------------------- life cycle

void OptionsDialog::showStoredState(const StoredStateLoad& loaded) {
    // Without loaded options the controls stay as the form designed them, and the profiles are not
    // shown either, even if they were loaded.
    if (!loaded.optionsLoaded)
        return;
    setControlsFromOptions();
    if (!loaded.profilesLoaded)
        return;
    // The connection list comes after the options, because its selection is taken from
    // m_options.ras.
    showProfileList();
    fillConnectionList();
    const bool dialUp = ui->dialUpRadio->isChecked();
    ui->connectionLabel->setEnabled(dialUp);
    ui->connectionCombo->setEnabled(dialUp);
}

// Each value goes into its control, so the control's reaction runs wherever the
// state changes from the designed one; the controls write back the values they
// show, so the options are the same afterwards.
void OptionsDialog::setControlsFromOptions() {
    const Options loaded = m_options;
    for (const auto& show : m_showOption)
        show(loaded);
}

void OptionsDialog::showProfileList() {
    showProfileNames(-1);
    if (m_profiles.profileCount() > 0) {
        ui->descriptionCombo->setEnabled(true);
        setProfileFieldsEnabled(true);
        ui->deleteProfileButton->setEnabled(true);
        ui->descriptionCombo->setCurrentIndex(0);
        fillFields(0);
    }
}

// "None" comes first, then the entries, so an entry's index is its dialUpEntry.
void OptionsDialog::fillConnectionList() {
    const QStringList entries = m_link.dialUpEntries();
    ui->connectionCombo->clear();
    ui->connectionCombo->addItem(NoneEntry);
    ui->connectionCombo->addItems(entries);
    forgetMissingEntry(m_options, entries.size());
    ui->connectionCombo->setCurrentIndex(m_options.dialUpEntry <= entries.size() ? m_options.dialUpEntry : 0);
}

void OptionsDialog::onShown() {
    setEditButtons(false);
    // Set again here because onPlaySoundClicked() runs on a change of the box only. If the stored
    // value equals the designed one, no change happens and these controls would keep the form's
    // state.
    const bool sound = ui->playSoundBox->isChecked();
    ui->soundFileEdit->setEnabled(sound);
    ui->browseButton->setEnabled(sound);
    ui->playButton->setEnabled(sound);
    ui->loopingBox->setEnabled(sound);
}

void OptionsDialog::onClosed() {
    if (ui->connectionCombo->currentText() == NoneEntry)
        ui->dedicatedLineRadio->setChecked(true);
    m_schedule.rearm();
}

void OptionsDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Centred on the screen at the first show, once its frame is known.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            QRect frame = frameGeometry();
            frame.moveCenter(area.center());
            move(fitInside(frame, area).topLeft());
        }
    }
    runGuarded([this] { onShown(); }, &m_messages);
    focusFirstField();
}

void OptionsDialog::focusFirstField() {
    for (QWidget* field :
         {static_cast<QWidget*>(ui->descriptionCombo), static_cast<QWidget*>(ui->descriptionEdit),
          static_cast<QWidget*>(ui->loginEdit), static_cast<QWidget*>(ui->passwordEdit),
          static_cast<QWidget*>(ui->checkMailBox), static_cast<QWidget*>(ui->newButton)}) {
        if (field->isEnabled() && field->isVisibleTo(this) && (field->focusPolicy() & Qt::TabFocus)) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void OptionsDialog::fitOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize area = screen->availableGeometry().size();
    if (size().boundedTo(area) == size())
        return;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("optionsPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setFixedSize(size());
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->isWindow())
            continue;
        const bool hidden = child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
        child->setParent(page);
        if (hidden)
            child->hide();
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    // Room for the scroll bar the short side needs, where the screen has it, so the
    // other side does not need one too.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    QSize fitted = size();
    if (fitted.height() > area.height())
        fitted.rwidth() += bar;
    if (fitted.width() > area.width())
        fitted.rheight() += bar;
    setFixedSize(fitted.boundedTo(area));
    scroll->setGeometry(rect());
}

bool OptionsDialog::dragByCaption(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        // A window manager or compositor moves the window itself (the only way on Wayland).
        if (windowHandle() && windowHandle()->startSystemMove()) {
            m_dragOffset.reset();
            return true;
        }
        m_dragOffset = press->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* moved = static_cast<QMouseEvent*>(event);
        if (!m_dragOffset || !(moved->buttons() & Qt::LeftButton))
            return false;
        move(moved->globalPosition().toPoint() - *m_dragOffset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragOffset)
            return false;
        m_dragOffset.reset();
        return true;
    default:
        return false;
    }
}

void OptionsDialog::keyPressEvent(QKeyEvent* event) {
    // Escape does what the caption's close button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
    runGuarded([this] { onClosed(); }, &m_messages);
    event->accept(); // hidden, not destroyed
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == ui->captionBar || watched == ui->captionLabel) && dragByCaption(event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        if (watched == ui->loginEdit)
            runGuarded([this] { onLoginEdited(); }, &m_messages);
        else if (watched == ui->passwordEdit)
            runGuarded([this] { onPasswordEdited(); }, &m_messages);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- profiles

OptionsDialog::ProfileState OptionsDialog::state() const {
    // Tested first, because adding also disables the list, which the next test would take for
    // having no profiles.
    if (m_adding)
        return ProfileState::Adding;
    if (!ui->descriptionCombo->isEnabled())
        return ProfileState::NoProfiles;
    // The Save button itself holds this state, so whoever enables or disables it also switches
    // between edited and browsing.
    return ui->saveButton->isEnabled() ? ProfileState::Edited : ProfileState::Browsing;
}

void OptionsDialog::showProfileNames(int selected) {
    // Adding items to an empty box selects the first one by itself. With signals blocked this
    // passes unnoticed, and the last line sets the wanted entry, or none for -1. The fields are
    // not touched; callers fill them where needed.
    const QSignalBlocker block(ui->descriptionCombo);
    ui->descriptionCombo->clear();
    ui->descriptionCombo->addItems(m_profiles.profileNames());
    ui->descriptionCombo->setCurrentIndex(selected);
}

// Filling is not an edit: Save and Cancel stay as they are.
bool OptionsDialog::fillFields(int index) {
    const std::optional<Profile> profile = m_profiles.profileAt(index);
    if (!profile)
        return false;
    showProfile(*profile);
    return true;
}

void OptionsDialog::showProfile(const Profile& profile) {
    ui->loginEdit->setText(profile.name);
    ui->passwordEdit->setText(profile.password);
    m_passwordUnread = profile.passwordUnavailable;
    loadingFields = true;
    ui->checkMailBox->setChecked(profile.checked);
    loadingFields = false;
}

void OptionsDialog::clearFields() {
    ui->loginEdit->clear();
    ui->passwordEdit->clear();
    m_passwordUnread = false;
    loadingFields = true;
    ui->checkMailBox->setChecked(false);
    loadingFields = false;
}

void OptionsDialog::setProfileFieldsEnabled(bool enabled) {
    ui->loginEdit->setEnabled(enabled);
    ui->passwordEdit->setEnabled(enabled);
    ui->checkMailBox->setEnabled(enabled);
}

void OptionsDialog::setEditButtons(bool enabled) {
    ui->saveButton->setEnabled(enabled);
    ui->cancelButton->setEnabled(enabled);
}

QString OptionsDialog::newDescriptionProblem(const QString& description) const {
    // An empty result means the name can be used. The name is checked as typed and again as
    // stored, because shortening can turn an acceptable name into one that is not.
    QString problem = profileNameProblem(description);
    if (!problem.isEmpty())
        return problem;
    // What the table keeps is cut and stripped of trailing spaces: that is the name
    // every later lookup and the page file go by.
    const QString stored = m_profiles.storedName(description);
    problem = profileNameProblem(stored);
    if (!problem.isEmpty())
        return problem;
    for (const QString& existing : m_profiles.profileNames()) {
        // Both sides are compared in stored form: "Work" followed by spaces clashes with an
        // existing "Work", although the typed texts differ.
        if (m_profiles.storedName(existing) == stored)
            return QStringLiteral("A profile named \"%1\" exists already.").arg(stored);
    }
    return {};
}

void OptionsDialog::onNewClicked() {
    // The profile being entered counts as one, so the list never outgrows the slots.
    const int count = m_profiles.profileCount() + (m_adding ? 1 : 0);
    if (count >= MaxCheckedProfiles) {
        m_messages.showError(
            QStringLiteral("At most %1 profiles can be checked; delete one before adding another.")
                .arg(MaxCheckedProfiles));
        return;
    }
    ui->newButton->setEnabled(false);
    ui->deleteProfileButton->setEnabled(false);
    setEditButtons(true);
    ui->descriptionEdit->show();
    ui->descriptionCombo->setEnabled(false);
    setProfileFieldsEnabled(true);
    ui->descriptionEdit->setText(QStringLiteral("My Account") + QString::number(count + 1));
    ui->passwordEdit->clear();
    ui->loginEdit->clear();
    // The proposal is selected, so that what the user types replaces it.
    ui->descriptionEdit->selectAll();
    ui->descriptionEdit->setFocus();
    m_adding = true;
}

void OptionsDialog::onSaveClicked() {
    if (m_adding) {
        const QString description = ui->descriptionEdit->text();
        const QString problem = newDescriptionProblem(description);
        if (!problem.isEmpty()) {
            m_messages.showError(problem);
            ui->descriptionEdit->setFocus();
            return;
        }
        const int before = m_profiles.profileCount();
        QString error;
        if (!m_profiles.addProfile(description, ui->loginEdit->text(), ui->passwordEdit->text(),
                                   ui->checkMailBox->isChecked(), &error)) {
            m_messages.showError(error);
            // A record that reached the table (its password did not) is listed:
            // the entry is done, or the next Save would add it a second time.
            if (m_profiles.profileCount() == before)
                return;
        }
        ui->descriptionCombo->setEnabled(true);
        ui->descriptionEdit->hide();
        ui->newButton->setEnabled(true);
        setEditButtons(false);
        ui->deleteProfileButton->setEnabled(true);
        m_adding = false;
        showProfileNames(m_profiles.profileCount() - 1);
        return;
    }
    ui->descriptionCombo->setEnabled(true);
    // Records that share a description share its secret-store entry: saving one
    // would give the other its password.
    if (const std::optional<Profile> chosen = m_profiles.profileAt(ui->descriptionCombo->currentIndex());
        chosen && chosen->sharedDescription) {
        m_messages.showError(sharedDescriptionText(ui->descriptionCombo->currentText()));
        return;
    }
    QString error;
    // A password the secret store could not give and the user did not type
    // stays in the store as it is.
    const bool keepPassword = m_passwordUnread && ui->passwordEdit->text().isEmpty();
    if (!m_profiles.updateProfile(ui->descriptionCombo->currentText(), ui->loginEdit->text(),
                                  ui->passwordEdit->text(), ui->checkMailBox->isChecked(), &error,
                                  keepPassword)) {
        m_messages.showError(error);
        return;
    }
    ui->descriptionEdit->hide();
    ui->newButton->setEnabled(true);
    setEditButtons(false);
    ui->deleteProfileButton->setEnabled(true);
}

void OptionsDialog::onCancelClicked() {
    if (m_adding) {
        m_adding = false;
        ui->descriptionCombo->setEnabled(true);
        ui->descriptionEdit->hide();
        const QString selected = ui->descriptionCombo->currentText();
        if (!fillFields(ui->descriptionCombo->currentIndex()))
            clearFields();
        ui->newButton->setEnabled(true);
        setEditButtons(false);
        ui->deleteProfileButton->setEnabled(!selected.isEmpty());
        if (selected.isEmpty()) {
            setProfileFieldsEnabled(false);
            ui->descriptionCombo->setEnabled(false);
        }
        return;
    }
    ui->descriptionCombo->setEnabled(true);
    fillFields(ui->descriptionCombo->currentIndex());
    ui->descriptionEdit->hide();
    ui->newButton->setEnabled(true);
    setEditButtons(false);
    ui->deleteProfileButton->setEnabled(true);
}

void OptionsDialog::onDeleteProfileClicked() {
    const int index = ui->descriptionCombo->currentIndex();
    if (index < 0)
        return;
    const QString description = ui->descriptionCombo->currentText();
    const int before = m_profiles.profileCount();
    QString error;
    if (!m_profiles.deleteProfileAt(index, &error)) {
        m_messages.showError(error);
        // A record still in the table stays listed and chosen.
        if (m_profiles.profileCount() == before)
            return;
    }
    if (m_profiles.profileCount() == 0) {
        showProfileNames(-1);
        ui->loginEdit->clear();
        ui->passwordEdit->clear();
        setProfileFieldsEnabled(false);
        ui->descriptionCombo->setEnabled(false);
        ui->deleteProfileButton->setEnabled(false);
        setEditButtons(false);
        return;
    }
    showProfileNames(0);
    fillFields(0);
}

void OptionsDialog::onDescriptionChosen() {
    const std::optional<Profile> profile = m_profiles.profileAt(ui->descriptionCombo->currentIndex());
    if (!profile)
        return;
    showProfile(*profile);
    if (profile->sharedDescription)
        m_messages.showError(sharedDescriptionText(ui->descriptionCombo->currentText()));
}

QString OptionsDialog::sharedDescriptionText(const QString& description) {
    return QStringLiteral("The description \"%1\" is used twice in the profile table. Each of its profiles "
                          "keeps its own login name and password, but neither can be saved: delete one "
                          "and add it again under a new description.")
        .arg(description);
}

void OptionsDialog::onLoginEdited() {
    setEditButtons(true);
}

void OptionsDialog::onPasswordEdited() {
    // From the first key press the field counts as the user's own. If it is then saved empty, the
    // empty password is written instead of the stored one being kept.
    m_passwordUnread = false;
    setEditButtons(true);
}

void OptionsDialog::onCheckMailClicked() {
    // The box reports changes made by the program as well; those made while a profile is loaded
    // are not edits.
    if (!loadingFields)
        setEditButtons(true);
}

// ---------------------------------------------------------------- options

void OptionsDialog::onAutoCheckClicked() {
    ui->intervalSpin->setEnabled(ui->autoCheckBox->isChecked());
}

void OptionsDialog::onPlaySoundClicked() {
    const bool sound = ui->playSoundBox->isChecked();
    ui->soundFileEdit->setEnabled(sound);
    ui->browseButton->setEnabled(sound);
    ui->playButton->setEnabled(sound);
    ui->loopingBox->setEnabled(sound);
}

void OptionsDialog::onProxyClicked() {
    const bool proxy = ui->proxyBox->isChecked();
    for (QLineEdit* edit : {ui->proxyEdit, ui->proxyPortEdit, ui->proxyUserEdit, ui->proxyPasswordEdit})
        edit->setEnabled(proxy);
}

void OptionsDialog::onNoHangUpClicked() {
    if (ui->noHangUpBox->isChecked())
        ui->forceHangUpBox->setChecked(false);
}

void OptionsDialog::onForceHangUpClicked() {
    if (ui->forceHangUpBox->isChecked())
        ui->noHangUpBox->setChecked(false);
}

void OptionsDialog::onDedicatedLineClicked() {
    for (QWidget* w : std::initializer_list<QWidget*>{ui->connectionLabel, ui->connectionCombo,
                                                      ui->noHangUpBox, ui->forceHangUpBox, ui->onlineOnlyBox})
        w->setEnabled(false);
}

void OptionsDialog::onDialUpClicked() {
    for (QWidget* w : std::initializer_list<QWidget*>{ui->connectionLabel, ui->connectionCombo,
                                                      ui->noHangUpBox, ui->forceHangUpBox, ui->onlineOnlyBox})
        w->setEnabled(true);
}

void OptionsDialog::onConnectionChosen() {
    const int index = ui->connectionCombo->currentIndex();
    if (index < 0)
        return;
    if (ui->connectionCombo->currentText() == NoneEntry) {
        m_options.selectedDialUpEntry = 0;
        ui->dedicatedLineRadio->setChecked(true);
        return;
    }
    m_options.dialUpEntry = index;
    m_options.selectedDialUpEntry = index;
    m_link.setService(ui->connectionCombo->currentText());
}

void OptionsDialog::onBrowseClicked() {
    // Setting the text also stores the path in m_options.playfile through the field's change
    // signal. Cancelling changes neither.
    if (m_soundFileChooser->execute(this))
        ui->soundFileEdit->setText(m_soundFileChooser->fileName);
}

void OptionsDialog::onPlayClicked() {
    // Plays the file named in the field at this moment; an empty field does nothing.
    if (!ui->soundFileEdit->text().isEmpty())
        m_sound.playFile(ui->soundFileEdit->text());
}
