// SPDX-License-Identifier: MIT
#pragma once

#include "StepTimer.h"

// Records how it was started and fires only when a test says so.
class FakeStepTimer : public StepTimer {
public:
    void start(int milliseconds) override {
        interval = milliseconds;
        running = true;
        ++starts;
    }
    void stop() override { running = false; }
    bool active() const override { return running; }
    // One timeout, as the real timer would give it.
    void fire() {
        if (running && onTimeout)
            onTimeout();
    }
    int interval = -1;
    int starts = 0;
    bool running = false;
};
