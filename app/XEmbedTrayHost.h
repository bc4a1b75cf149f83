// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayHost.h"

#include <QSystemTrayIcon>

// The icon in an X11 (XEmbed) tray through QSystemTrayIcon, which embeds
// itself whenever such a tray is there, and again in a tray that restarts. It
// counts as always there. A press of any button is a press for the click
// logic, so this tray never asks for the menu itself: the single click opens
// it. The QSystemTrayIcon is made only when this tray first shows the icon,
// since Qt's own may register with a StatusNotifierItem watcher that is there.
class XEmbedTrayHost : public TrayHost {
    Q_OBJECT
public:
    explicit XEmbedTrayHost(Timers timers = {}, QObject* parent = nullptr);
    ~XEmbedTrayHost() override;

    bool available() const override { return true; }
    // Qt's X11 tray window exists only while such a tray is there.
    bool present() const override;
    void show() override;
    void hide() override;
    void setPicture(const QString& name) override;
    void setToolTip(const QString& text) override;

protected:
    QRect geometry() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    // The window through which Qt shows the icon in an X11 tray.
    static bool isTrayWindow(const QObject* object);

    QSystemTrayIcon* m_tray = nullptr;
    QString m_picture;
    QString m_toolTip;
};
