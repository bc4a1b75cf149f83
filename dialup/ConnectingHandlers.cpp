// SPDX-License-Identifier: MIT
#include "ConnectingHandlers.h"

#include "DialUpLink.h"

void agRas1StatusChange(ConnectingView& view, const QString& RASStatusStr) {
    view.SetStatus(RASStatusStr);
}

void agRas1Disconnected(ConnectingView& view, BusyCursor& cursor) {
    view.SetStatus(QStringLiteral("Disconnected!"));
    view.HideDialog();
    cursor.SetNormal();
}

void BindConnectingHandlers(DialUpLink& link, ConnectingView& view, BusyCursor& cursor) {
    QObject::connect(&link, &DialUpLink::DialUpStatusChanged, &link,
                     [&view](const QString& text) { agRas1StatusChange(view, text); });
    QObject::connect(&link, &DialUpLink::DialUpDisconnected, &link,
                     [&view, &cursor] { agRas1Disconnected(view, cursor); });
}
