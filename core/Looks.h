// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

// The five tray looks. An animated look clears the icon list, adds its names in
// order, sets the interval and the state; the idle look only sets Enabled.

// "GICON".."OICON" for 1..9, "PICON" otherwise.
inline QString countPicture(int n) {
    if (n >= 1 && n <= 9)
        return QString(QLatin1Char(static_cast<char>('G' + (n - 1)))) + QStringLiteral("ICON");
    return QStringLiteral("PICON");
}

inline void setAnimatedLook(TrayControl& tray, const QStringList& icons, int interval) {
    tray.clearIcons();
    for (const QString& icon : icons)
        tray.addIcon(icon);
    tray.setInterval(interval);
    tray.setState(TrayState::Animated);
}

inline void idleLook(TrayControl& tray) {
    tray.setState(TrayState::Enabled);
}
inline void checkingLook(TrayControl& tray) {
    setAnimatedLook(tray, {QStringLiteral("EICON"), QStringLiteral("FICON")}, 300);
}
inline void newMailLook(TrayControl& tray, int n) {
    setAnimatedLook(tray, {QStringLiteral("DICON"), countPicture(n)}, 500);
}
inline void noMailLook(TrayControl& tray) {
    setAnimatedLook(tray, {QStringLiteral("RICON")}, 1000);
}
inline void failedLook(TrayControl& tray) {
    setAnimatedLook(tray, {QStringLiteral("SICON")}, 1000);
}
