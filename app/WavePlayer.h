// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "Facilities.h"

#include <QString>

#include <functional>
#include <memory>

// What the player needs of the platform's sound: a wave file by path,
// asynchronous, once or looping; a stop; the default sound.
class WaveOutput {
public:
    virtual ~WaveOutput() = default;
    virtual void Play(const QString& path, bool loop) = 0;
    virtual void Stop() = 0;
    virtual void DefaultSound() = 0;
};

// QSoundEffect for the wave, QApplication::beep() for the default sound. The
// effect is made on first use, so a program that never plays stays idle.
class SoundEffectOutput : public WaveOutput {
public:
    SoundEffectOutput();
    ~SoundEffectOutput() override;
    void Play(const QString& path, bool loop) override;
    void Stop() override;
    void DefaultSound() override;

private:
    struct Effect;
    std::unique_ptr<Effect> m_effect;
};

// The one wave player (wavePlayer): the new-mail sound, its stop, the options
// dialog's Play and the default sound. A file that is missing or is not a wave
// file it can play gives the default sound instead.
class WavePlayer : public SoundPlayer {
public:
    WavePlayer(CheckState& state, WaveOutput& output);

    void PlayNewMailSound(const QString& path, bool loop) override;
    void nreset() override;
    void PlayFile(const QString& path) override;
    void Beep() override;

    QString WaveName() const { return m_waveName; }
    bool Loop() const { return m_loop; }
    bool Async() const { return true; }

    // Told whenever SoundPlaying changes (the tray watches the pointer meanwhile).
    std::function<void(bool playing)> OnPlayingChanged;

    // True when the file is a RIFF/WAVE file with a "fmt " chunk of PCM or
    // IEEE-float data and a "data" chunk, each within the file.
    static bool IsPlayableWave(const QString& path);

private:
    void play(const QString& path);
    void setPlaying(bool playing);

    CheckState& m_state;
    WaveOutput& m_output;
    QString m_waveName;
    bool m_loop = false;
};
