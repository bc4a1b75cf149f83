// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"

// The five tray looks. An animated look clears the icon list, adds its names in
// order, sets the interval and the state; the idle look only sets tsEnabled.

// "GICON".."OICON" for 1..9, "PICON" otherwise.
inline QString CountPicture(int n) {
    if (n >= 1 && n <= 9)
        return QString(QLatin1Char(static_cast<char>('G' + (n - 1)))) + QStringLiteral("ICON");
    return QStringLiteral("PICON");
}

inline void SetAnimatedLook(TrayControl& tray, const QStringList& icons, int interval) {
    tray.ClearIcons();
    for (const QString& icon : icons)
        tray.AddIcon(icon);
    tray.SetInterval(interval);
    tray.SetState(TrayState::tsAnimated);
}

inline void IdleLook(TrayControl& tray) {
    tray.SetState(TrayState::tsEnabled);
}
inline void CheckingLook(TrayControl& tray) {
    SetAnimatedLook(tray, {QStringLiteral("EICON"), QStringLiteral("FICON")}, 300);
}
inline void NewMailLook(TrayControl& tray, int n) {
    SetAnimatedLook(tray, {QStringLiteral("DICON"), CountPicture(n)}, 500);
}
inline void NoMailLook(TrayControl& tray) {
    SetAnimatedLook(tray, {QStringLiteral("RICON")}, 1000);
}
inline void FailedLook(TrayControl& tray) {
    SetAnimatedLook(tray, {QStringLiteral("SICON")}, 1000);
}
