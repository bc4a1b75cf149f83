// SPDX-License-Identifier: MIT
#pragma once

#include "StepTimer.h"

// Records how it was started and fires only when a test says so.
class FakeStepTimer : public StepTimer {
public:
    void Start(int milliseconds) override {
        Interval = milliseconds;
        Running = true;
        ++Starts;
    }
    void Stop() override { Running = false; }
    bool Active() const override { return Running; }
    // One timeout, as the real timer would give it.
    void Fire() {
        if (Running && OnTimeout)
            OnTimeout();
    }
    int Interval = -1;
    int Starts = 0;
    bool Running = false;
};
