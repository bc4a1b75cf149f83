// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <QString>

class DialUpLink;

// Handlers of the dial-up link's two events: they keep the connecting dialog and
// the pointer in step with the dial.

// The status line of the connecting dialog follows the dial.
void onDialUpStatusChanged(ConnectingView& view, const QString& text);
// The link hung up: say so, close the dialog, give the pointer back.
void onDialUpDisconnected(ConnectingView& view, BusyCursor& cursor);

// Binds both handlers to the link's events.
void bindConnectingHandlers(DialUpLink& link, ConnectingView& view, BusyCursor& cursor);
