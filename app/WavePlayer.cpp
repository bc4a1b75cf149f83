// SPDX-License-Identifier: MIT
#include "app/WavePlayer.h"

#include "core/KeptBytes.h"

#include <QApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include <unistd.h>

// Plays the new-mail sound and single wave files, and falls back to the default sound. WavePlayer
// keeps the name, the loop flag and the playing state; its private play() asks isPlayableWave() to
// read the file's header and then picks the wave or the default sound of its WaveOutput.
// SoundEffectOutput does the playing through an Effect, which pairs the QSoundEffect with the
// descriptor its source may name, so that the descriptor stays open as long as that source is in
// use.
struct SoundEffectOutput::Effect {
    QSoundEffect effect;
    // A file named by bytes that are not UTF-8 is played through a descriptor
    // of it, which /proc/self/fd names in plain ASCII.
    QString heldPath;
    // -1 for none, as 0 is a valid descriptor.
    int heldFile = -1;
    ~Effect() { release(); }
    void release() {
        if (heldFile >= 0)
            ::close(heldFile);
        heldFile = -1;
        heldPath.clear();
    }
    // The same path again reuses the open descriptor and so gives the same name. If opening fails,
    // heldPath stays empty and the next call tries again.
    QString sourcePath(const QString& path) {
        if (!holdsKeptBytes(path)) {
            release();
            return path;
        }
        if (path != heldPath) {
            release();
            heldFile = openKeepingBytes(path);
            if (heldFile < 0)
                return path;
            heldPath = path;
        }
        return QStringLiteral("/proc/self/fd/%1").arg(heldFile);
    }
};

SoundEffectOutput::SoundEffectOutput() = default;
// Defined here, where Effect is complete, as unique_ptr needs to delete it.
SoundEffectOutput::~SoundEffectOutput() = default;

void SoundEffectOutput::play(const QString& path, bool loop) {
    if (!m_effect)
        m_effect = std::make_unique<Effect>();
    QSoundEffect& e = m_effect->effect;
    e.stop();
    const QUrl source = QUrl::fromLocalFile(m_effect->sourcePath(path));
    // A repeat of the same source plays what is already loaded.
    if (e.source() != source)
        e.setSource(source);
    e.setLoopCount(loop ? QSoundEffect::Infinite : 1);
    e.play();
}

void SoundEffectOutput::stop() {
    if (m_effect)
        m_effect->effect.stop();
}

void SoundEffectOutput::defaultSound() {
    QApplication::beep();
}

WavePlayer::WavePlayer(WaveOutput& output) : m_output(output) {}

void WavePlayer::playNewMailSound(const QString& path, bool loop) {
    m_waveName = path;
    // Set before play(), which passes it on to the output.
    m_loop = loop;
    play(path);
    // The state lasts until stop(), also when the default sound stood in for the file.
    setPlaying(true);
}

void WavePlayer::stop() {
    m_output.stop();
    // A later playFile() then plays once.
    m_loop = false;
    setPlaying(false);
}

void WavePlayer::playFile(const QString& path) {
    m_waveName = path;
    play(path);
}

void WavePlayer::beep() {
    m_output.defaultSound();
}

void WavePlayer::play(const QString& path) {
    if (isPlayableWave(path))
        m_output.play(path, m_loop);
    else
        m_output.defaultSound();
}

void WavePlayer::setPlaying(bool playing) {
    const bool changed = m_playing != playing;
    // Stored before the call, so a handler that asks playing() gets the new value.
    m_playing = playing;
    if (changed && onPlayingChanged)
        onPlayingChanged(playing);
}

namespace {
// Builds the number byte by byte, whatever the machine's byte order; unsigned bytes avoid sign
// extension. 44 AC 00 00 (hex) gives 44100.
quint32 le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}
quint16 le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<quint16>(u[0] | u[1] << 8);
}
} // namespace

// Walks the chunks after the 12-byte header until a data chunk decides; a file that ends without
// one is refused.
bool WavePlayer::isPlayableWave(const QString& path) {
    if (path.isEmpty())
        return false;
    // Opened by its bytes: a name read from the settings file need not be UTF-8.
    const int fd = openKeepingBytes(path);
    if (fd < 0)
        return false;
    QFile file;
    // On success the QFile owns the descriptor and closes it at every return below; on failure it
    // must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const qint64 size = file.size();
    char header[12];
    if (file.read(header, 12) != 12 || qstrncmp(header, "RIFF", 4) != 0 ||
        qstrncmp(header + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        char chunk[8];
        if (!file.seek(pos) || file.read(chunk, 8) != 8)
            return false;
        // 64 bits wide, so adding a 32-bit length to a position cannot overflow.
        const qint64 length = le32(chunk + 4);
        const qint64 body = pos + 8;
        // Only the data chunk may claim more than the file holds, as in a recording cut short.
        if (body + length > size && qstrncmp(chunk, "data", 4) != 0)
            return false;
        if (qstrncmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 16; a longer chunk is accepted and its rest
            // skipped.
            if (length < 16)
                return false;
            char fmt[16];
            if (file.read(fmt, 16) != 16)
                return false;
            const quint16 tag = le16(fmt);
            const quint16 channels = le16(fmt + 2);
            const quint32 rate = le32(fmt + 4);
            const quint16 bits = le16(fmt + 14);
            // PCM, IEEE float or the extensible form, with sane numbers.
            if ((tag != 1 && tag != 3 && tag != 0xFFFE) || channels == 0 || channels > 8 || rate == 0 ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return false;
            haveFormat = true;
        } else if (qstrncmp(chunk, "data", 4) == 0) {
            // The data chunk must follow the format and hold something.
            return haveFormat && length > 0 && body < size;
        }
        // Chunks are padded to an even length: one of 17 bytes with its body at 20 puts the next
        // at 38.
        pos = body + length + (length & 1);
    }
    return false;
}
