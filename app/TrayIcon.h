// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayDBusTypes.h"
#include "app/TrayLogic.h"
#include "core/Facilities.h"
#include "core/StepTimer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QSystemTrayIcon>

#include <memory>

class DBusMenuExporter;
class QDBusConnection;
class QMenu;
class StatusNotifierItem;

Q_DECLARE_LOGGING_CATEGORY(lcTray)

// The program's tray icon. Pictures are the program's own resources
// ":/icons/<NAME>", looked up in upper case.
//
// Two kinds of tray carry it, chosen while the program runs: a
// StatusNotifierItem tray (a watcher with a host on the session bus), where
// the icon is the program's own item with its menu exported over dbusmenu;
// otherwise QSystemTrayIcon, which embeds itself in an XEmbed tray whenever one
// is there. When a watcher comes or goes the icon moves with its current
// picture and hint.
class TrayIcon : public QObject, public TrayControl {
    Q_OBJECT
public:
    enum class Kind { None, XEmbed, StatusNotifier };

    explicit TrayIcon(QObject* parent = nullptr);
    // The same on the given bus (tests hand in a private one).
    TrayIcon(const QDBusConnection& bus, QObject* parent);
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
    // The XEmbed side, made when first needed.
    QSystemTrayIcon& platform();
    Kind kind() const { return m_kind; }
    // The menu that a StatusNotifierItem host shows on a right click.
    void setMenu(QMenu& menu);
    // Shows the icon in the tray (it stays there until the program ends).
    void activate();
    void remove();
    // Where a menu opened by a click goes: where the host said the click was,
    // else the pointer where the platform knows it; a null point where
    // neither is known (the compositor places the menu).
    QPoint menuAnchor() const;

    static QIcon picture(const QString& name);

Q_SIGNALS:
    void click();
    void dblClick();
    void mouseEnter();
    // The host asked for the program's own menu at this point.
    void menuRequested(QPoint at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void itemActivated(QPoint at);
    void itemContextMenu(QPoint at);
    void useStatusNotifier(bool usable);
    void showPicture(const QString& name);
    // The window through which Qt shows the icon in an X11 (XEmbed) tray.
    static bool isTrayWindow(const QObject* object);

    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<DBusMenuExporter> m_menuExport;
    QHash<QString, SniPixmapList> m_itemPictures;
    QPoint m_clickPoint;
    QElapsedTimer m_clock;
    Kind m_kind = Kind::None;
    bool m_inTray = false;
    QtStepTimer m_animation{false, QStringLiteral("TrayAnimation")};
    QtStepTimer m_clickWait{true, QStringLiteral("TrayClickWait")};
    QtStepTimer m_pointerPoll{false, QStringLiteral("TrayPointerPoll")};
    TrayLogic m_logic{m_animation, m_clickWait, m_pointerPoll};
};
