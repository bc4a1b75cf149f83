// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayLooks.h"
#include "core/Facilities.h"
#include "core/StepTimer.h"

#include <QList>
#include <QObject>
#include <QPoint>

#include <memory>
#include <vector>

class QMenu;
class TrayHost;

// The program's tray icon: its looks (TrayLooks) shown in one of the trays it
// is given, the first of them in their order that is there once every tray
// before it has answered. When a tray comes or goes the icon moves to the
// tray now first, with its current picture and hint. Whichever tray shows it,
// its gestures arrive as the same four signals.
class TrayIcon : public QObject, public TrayControl {
    Q_OBJECT
public:
    // The trays in the order they are preferred; the icon owns them.
    explicit TrayIcon(std::vector<std::unique_ptr<TrayHost>> hosts, QObject* parent = nullptr);
    ~TrayIcon() override;

    void clearIcons() override { m_looks.clearIcons(); }
    void addIcon(const QString& name) override { m_looks.addIcon(name); }
    void setInterval(int milliseconds) override { m_looks.setInterval(milliseconds); }
    void setState(TrayState state) override { m_looks.setState(state); }
    void setHint(const QString& hint) override { m_looks.setHint(hint); }

    void setIcon(const QString& name) { m_looks.setIcon(name); }
    void setDisabledIcon(const QString& name) { m_looks.setDisabledIcon(name); }
    // Watch the pointer for its arrival on the icon (while the new-mail sound plays).
    void setPointerWatch(bool on);
    // The menu that a tray drawing its own menu shows.
    void setMenu(QMenu& menu);
    // Shows the icon in a tray (it stays in one until remove()).
    void activate();
    void remove();
    // Where a menu opened by a click goes: where the tray said the click was,
    // else the pointer where the platform knows it; a null point where
    // neither is known (the compositor places the menu).
    QPoint menuAnchor() const;
    // Whether a tray that is there shows the icon now.
    bool inATray() const;

Q_SIGNALS:
    void clicked();
    void doubleClicked();
    void pointerEntered();
    // The tray asked for the program's own menu at this point.
    void menuRequested(QPoint at);

private:
    void chooseHost();

    QtStepTimer m_animation{false, QStringLiteral("TrayAnimation")};
    TrayLooks m_looks{m_animation};
    QList<TrayHost*> m_hosts; // children of this object
    TrayHost* m_shown = nullptr;
    bool m_inTray = false;
    bool m_watching = false;
};
