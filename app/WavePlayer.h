// SPDX-License-Identifier: MIT
#pragma once

#include "core/Facilities.h"

#include <QString>

#include <functional>
#include <memory>

// What the player needs of the platform's sound: a wave file by path,
// asynchronous, once or looping; a stop; the default sound.
class WaveOutput {
public:
    virtual ~WaveOutput() = default;
    virtual void play(const QString& path, bool loop) = 0;
    virtual void stop() = 0;
    virtual void defaultSound() = 0;
};

// QSoundEffect for the wave, QApplication::beep() for the default sound. The
// effect is made on first use, so a program that never plays stays idle.
class SoundEffectOutput : public WaveOutput {
public:
    SoundEffectOutput();
    ~SoundEffectOutput() override;
    void play(const QString& path, bool loop) override;
    void stop() override;
    void defaultSound() override;

private:
    struct Effect;
    std::unique_ptr<Effect> m_effect;
};

// The one wave player (wavePlayer): the new-mail sound, its stop, the options
// dialog's Play and the default sound. A file that is missing or is not a wave
// file it can play gives the default sound instead.
class WavePlayer : public SoundPlayer {
public:
    explicit WavePlayer(WaveOutput& output);

    void playNewMailSound(const QString& path, bool loop) override;
    void stop() override;
    void playFile(const QString& path) override;
    void beep() override;
    bool playing() const override { return m_playing; }

    QString waveName() const { return m_waveName; }
    bool loop() const { return m_loop; }

    // Told whenever playing() changes (the tray watches the pointer meanwhile).
    std::function<void(bool playing)> onPlayingChanged;

    // True when the file is a RIFF/WAVE file with a "fmt " chunk of PCM or
    // IEEE-float data and a "data" chunk, each within the file.
    static bool isPlayableWave(const QString& path);

private:
    void play(const QString& path);
    void setPlaying(bool playing);

    WaveOutput& m_output;
    QString m_waveName;
    bool m_loop = false;
    bool m_playing = false;
};
