// SPDX-License-Identifier: MIT
#pragma once

#include "core/StepTimer.h"

// Records how it was started and fires only when a test says so.
class FakeStepTimer : public StepTimer {
public:
    void start(int milliseconds) override {
        interval = milliseconds;
        running = true;
    }
    void stop() override { running = false; }
    bool isActive() const override { return running; }
    // Timeouts as the real timer would give them, while it runs.
    void fire(int times = 1) {
        for (int i = 0; i < times && running && onTimeout; ++i)
            onTimeout();
    }
    int interval = -1;
    bool running = false;
};
