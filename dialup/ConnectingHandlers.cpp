// SPDX-License-Identifier: MIT
#include "dialup/ConnectingHandlers.h"

#include "dialup/DialUpLink.h"

void onDialUpStatusChanged(ConnectingView& view, const QString& text) {
    view.setStatus(text);
}

void onDialUpDisconnected(ConnectingView& view, BusyCursor& cursor) {
    view.setStatus(QStringLiteral("Disconnected!"));
    view.hideDialog();
    cursor.setNormal();
}

void bindConnectingHandlers(DialUpLink& link, ConnectingView& view, BusyCursor& cursor) {
    // The link is the context object, so the connections end with it; view and cursor are held by
    // reference and must outlive it.
    QObject::connect(&link, &DialUpLink::dialUpStatusChanged, &link,
                     [&view](const QString& text) { onDialUpStatusChanged(view, text); });
    QObject::connect(&link, &DialUpLink::dialUpDisconnected, &link,
                     [&view, &cursor] { onDialUpDisconnected(view, cursor); });
}
