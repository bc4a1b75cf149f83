// SPDX-License-Identifier: MIT
#pragma once

#include <QTimer>

#include <functional>

// A timer the logic can be given (the tray's animation and click wait, the
// beat of a dial's time-out): the real one over QTimer, a fake in tests that
// records its interval and fires on demand.
class StepTimer {
public:
    virtual ~StepTimer() = default;
    virtual void start(int milliseconds) = 0; // (re)starts from now
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    std::function<void()> onTimeout;
};

class QtStepTimer : public StepTimer {
public:
    explicit QtStepTimer(bool singleShot, const QString& name = QString()) {
        m_timer.setSingleShot(singleShot);
        m_timer.setObjectName(name);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void start(int milliseconds) override { m_timer.start(milliseconds); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};
