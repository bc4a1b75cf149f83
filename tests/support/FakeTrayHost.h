// SPDX-License-Identifier: MIT
#pragma once

#include "app/TrayHost.h"
#include "tests/support/FakeStepTimer.h"

#include <QStringList>

// A tray that records what it is told to show and takes presses from the
// test; its click logic runs on fake timers the test fires. Whether it is
// there (and has answered) is up to the test: setThere() announces a change.
class FakeTrayHost : public TrayHost {
public:
    explicit FakeTrayHost(bool locatable = false)
        : FakeTrayHost(new FakeStepTimer, new FakeStepTimer, locatable) {}

    bool known() const override { return m_known; }
    bool available() const override { return m_available; }
    bool present() const override { return m_available && m_present; }
    void start() override { ++starts; }
    void show() override { shown = true; }
    void hide() override { shown = false; }
    void setPicture(const QString& name) override { pictures << name; }
    void setToolTip(const QString& text) override { toolTips << text; }
    void setMenu(QMenu& programMenu) override { menu = &programMenu; }

    void setThere(bool known, bool available) {
        m_known = known;
        m_available = available;
        Q_EMIT availableChanged();
    }
    // A tray that takes the icon to show it once a real one comes (as the XEmbed one does).
    void setWaitingForATray(bool waiting) { m_present = !waiting; }
    void press() { clicks().pressed(); }
    void doublePress() { clicks().doublePressed(); }
    void clickWhereUnlocated() { clicks().clickedWhereUnlocated(); }
    bool watching() { return clicks().pointerWatch(); }

    FakeStepTimer& clickWait;
    FakeStepTimer& pointerPoll;
    QStringList pictures;
    QStringList toolTips;
    QMenu* menu = nullptr;
    bool shown = false;
    int starts = 0;

private:
    FakeTrayHost(FakeStepTimer* clickWaitTimer, FakeStepTimer* pollTimer, bool locatable)
        : TrayHost(locatable,
                   Timers{std::unique_ptr<StepTimer>(clickWaitTimer), std::unique_ptr<StepTimer>(pollTimer)},
                   nullptr),
          clickWait(*clickWaitTimer), pointerPoll(*pollTimer) {}

    bool m_known = true;
    bool m_available = true;
    bool m_present = true;
};

// A tray icon shown in one fake tray, which `host` points to.
inline std::vector<std::unique_ptr<TrayHost>> fakeTrayHosts(FakeTrayHost** host) {
    auto fake = std::make_unique<FakeTrayHost>();
    *host = fake.get();
    std::vector<std::unique_ptr<TrayHost>> hosts;
    hosts.push_back(std::move(fake));
    return hosts;
}
