// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <QString>

class DialUpLink;

// The main window's handlers of the dial-up link's two events.

// The status line of the connecting dialog follows the dial.
void onDialUpStatusChanged(ConnectingView& view, const QString& rasStatusStr);
// The link hung up: say so, close the dialog, give the pointer back.
void onDialUpDisconnected(ConnectingView& view, BusyCursor& cursor);

// Binds both handlers to the link's events.
void bindConnectingHandlers(DialUpLink& link, ConnectingView& view, BusyCursor& cursor);
