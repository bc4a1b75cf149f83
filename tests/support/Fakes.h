// SPDX-License-Identifier: MIT
#pragma once

#include "core/Clock.h"
#include "core/Facilities.h"
#include "core/Version.h"

#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// A clock that stands still at the time it is set to.
class FakeClock : public Clock {
public:
    QDateTime now() const override { return time; }
    // Tests move the clock by assigning this field; until then now() gives 7 March 2026, 21:04:05
    // on every call.
    QDateTime time{QDate(2026, 3, 7), QTime(21, 4, 5)};
};

// Records every call, as "Name(args)".
class FakeTray : public TrayControl {
public:
    void clearIcons() override {
        // Only the icon list is emptied: interval, state and hint keep their last values.
        icons.clear();
        calls << QStringLiteral("ClearIcons");
    }
    void addIcon(const QString& name) override {
        icons << name;
        calls << QStringLiteral("AddIcon(%1)").arg(name);
    }
    void setInterval(int ms) override {
        interval = ms;
        calls << QStringLiteral("SetInterval(%1)").arg(ms);
    }
    void setState(TrayState s) override {
        state = s;
        // The state is logged as its enum number, so reordering TrayState changes the strings that
        // tests compare.
        calls << QStringLiteral("SetState(%1)").arg(static_cast<int>(s));
    }
    void setHint(const QString& text) override {
        hint = text;
        calls << QStringLiteral("SetHint(%1)").arg(text);
    }
    QStringList icons;
    // Starting values that no call has set. An interval of 500 with no SetInterval entry in calls
    // means that setInterval() never ran.
    int interval = 500;
    TrayState state = TrayState::Animated;
    QString hint = ProgramTitle;
    QStringList calls;
};

// Logs sound requests and keeps the looping flag between them: playNewMailSound("a.wav", true)
// followed by playFile("b.wav") logs "Play(a.wav,1)" and then "PlayFile(b.wav,1)".
class FakeSound : public SoundPlayer {
public:
    void playNewMailSound(const QString& path, bool looping) override {
        calls << QStringLiteral("Play(%1,%2)").arg(path).arg(looping);
        loop = looping;
        isPlaying = true;
    }
    void stop() override {
        calls << QStringLiteral("stop");
        // Clears the flag as well, so a playFile() after this logs 0.
        loop = false;
        isPlaying = false;
    }
    bool playing() const override { return isPlaying; }
    // Leaves isPlaying and loop alone; the flag it logs is the one left by the last
    // playNewMailSound() or stop().
    void playFile(const QString& path) override {
        calls << QStringLiteral("PlayFile(%1,%2)").arg(path).arg(loop);
    }
    void beep() override { calls << QStringLiteral("Beep"); }
    bool isPlaying = false;
    bool loop = false;
    QStringList calls;
};

class FakeCursor : public BusyCursor {
public:
    void setBusy() override {
        busy = true;
        calls << QStringLiteral("Busy");
    }
    void setNormal() override {
        busy = false;
        calls << QStringLiteral("Normal");
    }
    bool busy = false;
    QStringList calls;
};

class FakeConnectingView : public ConnectingView {
public:
    void setCaption(const QString& c) override {
        caption = c;
        calls << QStringLiteral("Caption(%1)").arg(c);
    }
    void setStatus(const QString& s) override {
        status = s;
        calls << QStringLiteral("Status(%1)").arg(s);
    }
    void showInFront() override {
        visible = true;
        calls << QStringLiteral("Show");
    }
    void hideDialog() override {
        visible = false;
        calls << QStringLiteral("Hide");
    }
    QString caption, status;
    bool visible = false;
    QStringList calls;
};

// Both calls are logged before the preset result is returned, so an attempt made with openWorks or
// browserWorks set to false still shows in calls.
class FakeShell : public DesktopShell {
public:
    bool openUrl(const QString& a) override {
        calls << QStringLiteral("Open(%1)").arg(a);
        return openWorks;
    }
    bool startBrowser(const QString& a) override {
        calls << QStringLiteral("Browser(%1)").arg(a);
        return browserWorks;
    }
    bool openWorks = true;
    bool browserWorks = true;
    QStringList calls;
};

class FakeMessages : public UserMessages {
public:
    void showError(const QString& text) override { errors << text; }
    QStringList errors;
};

// Error boxes that stay open until the test dismisses them.
class FakeErrorBoxDisplay : public ErrorBoxDisplay {
public:
    void open(const QString& text, std::function<void()> closed) override {
        // Keeps the text for good, while m_open holds it only until the box is dismissed. The
        // callback is stored here and not run.
        opened << text;
        m_open.emplace_back(text, std::move(closed));
    }
    void closeAll() override {
        // Looks at the list afresh each time round, because a callback run by dismiss() may open
        // another box, which is then closed too.
        while (!m_open.empty())
            dismiss(0);
    }
    // Dismisses the box open at `index` (oldest first), as its OK button does.
    void dismiss(int index) {
        // Copied out first, since erase() destroys the stored function. An index out of range,
        // negative ones included, makes at() throw before anything changes.
        const std::function<void()> closed = m_open.at(static_cast<size_t>(index)).second;
        m_open.erase(m_open.begin() + index);
        // Runs after the box has left m_open, so a callback that reads openTexts() or opens a box
        // sees the list without it.
        if (closed)
            closed();
    }
    QStringList openTexts() const {
        QStringList texts;
        for (const auto& box : m_open)
            texts << box.first;
        return texts;
    }
    QStringList opened; // every box opened, in order

private:
    std::vector<std::pair<QString, std::function<void()>>> m_open;
};
