// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"
#include "StepTimer.h"
#include "TrayLogic.h"

#include <QElapsedTimer>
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

    void clearIcons() override { m_logic.clearIcons(); }
    void addIcon(const QString& name) override { m_logic.addIcon(name); }
    void setInterval(int milliseconds) override { m_logic.setInterval(milliseconds); }
    void setState(TrayState state) override { m_logic.setState(state); }
    void setHint(const QString& hint) override { m_logic.setHint(hint); }

    void setIcon(const QString& name) { m_logic.setIcon(name); }
    void setDisabledIcon(const QString& name) { m_logic.setDisabledIcon(name); }
    // Watch the pointer for the mouse-enter event (while the new-mail sound plays).
    void setPointerWatch(bool on);

    TrayLogic& logic() { return m_logic; }
    // A press waits for its single click (or a double click).
    bool clickPending() const { return m_clickWait.isActive(); }
    bool animationRunning() const { return m_animation.isActive(); }
    QSystemTrayIcon& platform() { return m_tray; }
    // Shows the icon in the tray (it stays there until the program ends).
    void activate();
    void remove();

    static QIcon picture(const QString& name);

Q_SIGNALS:
    void click();
    void dblClick();
    void mouseEnter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    // The window through which Qt shows the icon in an X11 (XEmbed) tray.
    static bool isTrayWindow(const QObject* object);

    QSystemTrayIcon m_tray;
    QElapsedTimer m_clock;
    QtStepTimer m_animation{false, QStringLiteral("TrayAnimation")};
    QtStepTimer m_clickWait{true, QStringLiteral("TrayClickWait")};
    QtStepTimer m_pointerPoll{false, QStringLiteral("TrayPointerPoll")};
    TrayLogic m_logic{m_animation, m_clickWait, m_pointerPoll};
};
