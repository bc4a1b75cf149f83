// SPDX-License-Identifier: MIT
#pragma once

#include "notify/NotificationService.h"

#include <QList>

#include <functional>

// Records what it is asked and gives ids 1, 2, ... when answer() is called.
class FakeNotificationService : public NotificationService {
public:
    struct Sent {
        Request request;
        std::function<void(uint)> shown;
    };
    void notify(const Request& request, std::function<void(uint id)> shown) override {
        sent.append({request, std::move(shown)});
    }
    void close(uint id) override { closed.append(id); }
    // The service answers the oldest unanswered call.
    void answer(uint id) {
        auto shown = std::move(sent[answered++].shown);
        shown(id);
    }
    void invoke(uint id, const QString& key) { Q_EMIT actionInvoked(id, key); }
    void closedByUser(uint id) { Q_EMIT notificationClosed(id); }

    QList<Sent> sent;
    QList<uint> closed;
    qsizetype answered = 0;
};
