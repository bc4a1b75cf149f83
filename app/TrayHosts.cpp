// SPDX-License-Identifier: MIT
#include "app/TrayHosts.h"

#include "app/StatusNotifierTrayHost.h"
#include "app/XEmbedTrayHost.h"

#include <QDBusConnection>

std::vector<std::unique_ptr<TrayHost>> makeTrayHosts(const QDBusConnection& sessionBus) {
    std::vector<std::unique_ptr<TrayHost>> hosts;
    hosts.push_back(std::make_unique<StatusNotifierTrayHost>(sessionBus));
    hosts.push_back(std::make_unique<XEmbedTrayHost>());
    return hosts;
}
