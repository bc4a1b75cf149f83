// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"
#include "StepTimer.h"
#include "TrayLogic.h"

#include <QHash>
#include <QIcon>
#include <QLoggingCategory>
#include <QObject>
#include <QSystemTrayIcon>

Q_DECLARE_LOGGING_CATEGORY(lcTray)

// The program's tray icon over QSystemTrayIcon. Pictures are the program's
// own resources ":/icons/<NAME>", looked up in upper case.
class TrayIcon : public QObject, public TrayControl {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void ClearIcons() override { m_logic.ClearIcons(); }
    void AddIcon(const QString& name) override { m_logic.AddIcon(name); }
    void SetInterval(int milliseconds) override { m_logic.SetInterval(milliseconds); }
    void SetState(TrayState state) override { m_logic.SetState(state); }
    void SetHint(const QString& hint) override { m_logic.SetHint(hint); }

    void SetIcon(const QString& name) { m_logic.SetIcon(name); }
    void SetDisabledIcon(const QString& name) { m_logic.SetDisabledIcon(name); }
    // Watch the pointer for the mouse-enter event (while the new-mail sound plays).
    void SetPointerWatch(bool on);

    TrayLogic& Logic() { return m_logic; }
    // A press waits for its single click (or a double click).
    bool ClickPending() const { return m_clickWait.Active(); }
    bool AnimationRunning() const { return m_animation.Active(); }
    QSystemTrayIcon& Platform() { return m_tray; }
    // Shows the icon in the tray (it stays there until the program ends).
    void Activate();
    void Remove();

    static QIcon Picture(const QString& name);

Q_SIGNALS:
    void Click();
    void DblClick();
    void MouseEnter();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon m_tray;
    QtStepTimer m_animation{false, QStringLiteral("TrayAnimation")};
    QtStepTimer m_clickWait{true, QStringLiteral("TrayClickWait")};
    QtStepTimer m_pointerPoll{false, QStringLiteral("TrayPointerPoll")};
    TrayLogic m_logic{m_animation, m_clickWait, m_pointerPoll};
};
