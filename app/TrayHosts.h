// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayHost.h"

#include <memory>
#include <vector>

class QDBusConnection;

// The trays the program's icon can live in, in the order they are preferred:
// a StatusNotifierItem host on the session bus, else an XEmbed tray.
std::vector<std::unique_ptr<TrayHost>> makeTrayHosts(const QDBusConnection& sessionBus);
