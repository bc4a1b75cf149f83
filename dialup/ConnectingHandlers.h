// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"

#include <QString>

class DialUpLink;

// The main window's handlers of the dial-up link's two events.

// The status line of the connecting dialog follows the dial.
void agRas1StatusChange(ConnectingView& view, const QString& RASStatusStr);
// The link hung up: say so, close the dialog, give the pointer back.
void agRas1Disconnected(ConnectingView& view, BusyCursor& cursor);

// Binds both handlers to the link's events.
void BindConnectingHandlers(DialUpLink& link, ConnectingView& view, BusyCursor& cursor);
