// SPDX-License-Identifier: MIT
#pragma once

#include "Facilities.h"

#include <QStringList>

// Records every call, as "Name(args)".
class FakeTray : public TrayControl {
public:
    void ClearIcons() override {
        Icons.clear();
        Calls << QStringLiteral("ClearIcons");
    }
    void AddIcon(const QString& name) override {
        Icons << name;
        Calls << QStringLiteral("AddIcon(%1)").arg(name);
    }
    void SetInterval(int ms) override {
        Interval = ms;
        Calls << QStringLiteral("SetInterval(%1)").arg(ms);
    }
    void SetState(TrayState s) override {
        State = s;
        Calls << QStringLiteral("SetState(%1)").arg(static_cast<int>(s));
    }
    void SetHint(const QString& hint) override {
        Hint = hint;
        Calls << QStringLiteral("SetHint(%1)").arg(hint);
    }
    QStringList Icons;
    int Interval = 500;
    TrayState State = TrayState::tsAnimated;
    QString Hint = QStringLiteral("ORLNTF 1.1");
    QStringList Calls;
};

class FakeSound : public SoundPlayer {
public:
    explicit FakeSound(bool* soundPlaying = nullptr) : Playing(soundPlaying) {}
    void PlayNewMailSound(const QString& path, bool loop) override {
        Calls << QStringLiteral("Play(%1,%2)").arg(path).arg(loop);
        Loop = loop;
        if (Playing)
            *Playing = true;
    }
    void nreset() override {
        Calls << QStringLiteral("nreset");
        Loop = false;
        if (Playing)
            *Playing = false;
    }
    void PlayFile(const QString& path) override {
        Calls << QStringLiteral("PlayFile(%1,%2)").arg(path).arg(Loop);
    }
    void Beep() override { Calls << QStringLiteral("Beep"); }
    bool* Playing;
    bool Loop = false;
    QStringList Calls;
};

class FakeCursor : public BusyCursor {
public:
    void SetBusy() override {
        Busy = true;
        Calls << QStringLiteral("Busy");
    }
    void SetNormal() override {
        Busy = false;
        Calls << QStringLiteral("Normal");
    }
    bool Busy = false;
    QStringList Calls;
};

class FakeConnectingView : public ConnectingView {
public:
    void SetCaption(const QString& c) override {
        Caption = c;
        Calls << QStringLiteral("Caption(%1)").arg(c);
    }
    void SetStatus(const QString& s) override {
        Status = s;
        Calls << QStringLiteral("Status(%1)").arg(s);
    }
    void ShowInFront() override {
        Visible = true;
        Calls << QStringLiteral("Show");
    }
    void HideDialog() override {
        Visible = false;
        Calls << QStringLiteral("Hide");
    }
    QString Caption, Status;
    bool Visible = false;
    QStringList Calls;
};

class FakeShell : public DesktopShell {
public:
    bool OpenUrl(const QString& a) override {
        Calls << QStringLiteral("Open(%1)").arg(a);
        return OpenWorks;
    }
    bool StartBrowser(const QString& a) override {
        Calls << QStringLiteral("Browser(%1)").arg(a);
        return BrowserWorks;
    }
    bool OpenWorks = true;
    bool BrowserWorks = true;
    QStringList Calls;
};

class FakeMessages : public UserMessages {
public:
    void ShowError(const QString& text) override { Errors << text; }
    QStringList Errors;
};
