// SPDX-License-Identifier: MIT
#include "app/WavePlayer.h"
#include "core/KeptBytes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Records what would have been played.
class FakeOutput : public WaveOutput {
public:
    // The bool is written as 0 or 1, the form the expected strings use: a looping sound gives
    // "play(path,1)".
    void play(const QString& path, bool loop) override {
        calls << QString("play(%1,%2)").arg(path).arg(loop);
    }
    void stop() override { calls << "stop"; }
    void defaultSound() override { calls << "default"; }
    QStringList calls;
};

// Lowest byte first, as RIFF files store numbers: 8000 is 0x1F40 and becomes 40 1F 00 00.
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}
// The two low bytes come first in le32, so its left half is the 16-bit form.
QByteArray le16(quint16 v) {
    return le32(v).left(2);
}
// Builds one RIFF chunk. An odd body gets a zero byte after it that the length does not count: 3
// bytes of body give a length of 3 and 12 bytes in all. The id must have at least four characters,
// since four are read.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray c = QByteArray(id, 4) + le32(static_cast<quint32>(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}
// Builds the 16 bytes of a "fmt " body. The byte rate and block size are worked out from the other
// values: the defaults give 8000 * 1 * 16 / 8 = 16000 bytes a second and blocks of 2 bytes.
QByteArray pcmFormat(quint16 tag = 1, quint16 channels = 1, quint32 rate = 8000, quint16 bits = 16) {
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
           le16(static_cast<quint16>(channels * bits / 8)) + le16(bits);
}
// The length counts "WAVE" and the chunks but not the eight bytes before them, hence the 4.
QByteArray riff(const QByteArray& chunks) {
    return "RIFF" + le32(static_cast<quint32>(4 + chunks.size())) + "WAVE" + chunks;
}
} // namespace

// Checks which files count as playable, then which calls the player makes on its output for them.
// No sound is heard: FakeOutput writes the calls down, and the wave files are put together byte by
// byte in a temporary folder that goes away with the test object.
class TestWavePlayer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The file is closed when f goes out of scope, so its bytes are complete before the caller
    // reads it. A failure ends the whole run, because the QVERIFY macros cannot return from a
    // function that gives back a string.
    QString write(const QString& name, const QByteArray& bytes) {
        QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture");
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void fileCheck_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("playable");
        const QByteArray samples(800, '\x10');
        QTest::newRow("good pcm") << riff(chunk("fmt ", pcmFormat()) + chunk("data", samples)) << true;
        QTest::newRow("good, extra chunk first")
            << riff(chunk("LIST", "INFOxxxx") + chunk("fmt ", pcmFormat()) + chunk("data", samples)) << true;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("text, not riff") << QByteArray("this is no sound at all, only words") << false;
        // The size is given because the text holds zero bytes, and without it the array would end
        // at the first of them.
        QTest::newRow("riff but not wave") << QByteArray("RIFF\x10\0\0\0AVI LIST\0\0\0\0", 20) << false;
        QTest::newRow("no data chunk") << riff(chunk("fmt ", pcmFormat())) << false;
        QTest::newRow("data before fmt")
            << riff(chunk("data", samples) + chunk("fmt ", pcmFormat())) << false;
        QTest::newRow("empty data") << riff(chunk("fmt ", pcmFormat()) + chunk("data", {})) << false;
        // The chunk itself is well formed, with a length of 10 that matches its body; it is the
        // format that lacks its last 6 bytes.
        QTest::newRow("short fmt") << riff(chunk("fmt ", pcmFormat().left(10)) + chunk("data", samples))
                                   << false;
        QTest::newRow("compressed format")
            << riff(chunk("fmt ", pcmFormat(0x55)) + chunk("data", samples)) << false;
        QTest::newRow("no channels") << riff(chunk("fmt ", pcmFormat(1, 0)) + chunk("data", samples))
                                     << false;
        QByteArray cut = riff(chunk("fmt ", pcmFormat()) + chunk("data", samples));
        // The RIFF header takes 12 bytes and the chunk header 8, so 30 bytes leave only 10 of the
        // 16 that the fmt length promises.
        QTest::newRow("cut inside fmt") << cut.left(30) << false;
        // A chunk whose length runs past the end of the file.
        QTest::newRow("fmt longer than file") << riff("fmt " + le32(5000) + pcmFormat()) << false;
    }
    void fileCheck() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, playable);
        QCOMPARE(WavePlayer::isPlayableWave(write(QTest::currentDataTag() + QString(".wav"), bytes)),
                 playable);
    }

    void missingFileIsNotPlayable() {
        QVERIFY(!WavePlayer::isPlayableWave(m_dir.filePath("nothing-here.wav")));
        // An empty path, as when no sound has been chosen, must give a plain no.
        QVERIFY(!WavePlayer::isPlayableWave(QString()));
        QVERIFY(!WavePlayer::isPlayableWave(m_dir.path())); // a folder
    }

    // Only a regular file is played; anything else is refused at once, never
    // waited on (a FIFO without a writer would hold open() for good).
    void notRegularFileIsRefusedAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo without a writer") << "fifo";
        QTest::newRow("fifo named by bytes that are not UTF-8") << "latin1 fifo";
        QTest::newRow("character device") << "device";
        QTest::newRow("folder") << "folder";
    }
    void notRegularFileIsRefusedAtOnce() {
        QFETCH(QString, kind);
        QString path;
        if (kind == "fifo" || kind == "latin1 fifo") {
            // The name is put together as bytes because mkfifo takes bytes, and a lone E4 is not
            // valid UTF-8. decodeKeepingBytes then makes a path that still leads back to those
            // bytes.
            const QByteArray name =
                QFile::encodeName(m_dir.path()) + (kind == "fifo" ? "/sound.wav" : "/Kl\xE4nge-fifo.wav");
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            path = decodeKeepingBytes(name);
        } else if (kind == "device") {
            path = "/dev/null";
        } else {
            path = m_dir.path();
        }
        // Should the open wait after all, the test ends here instead of hanging.
        ::alarm(20);
        QVERIFY(!WavePlayer::isPlayableWave(path));
        FakeOutput out;
        WavePlayer player(out);
        player.playNewMailSound(path, true);
        player.playFile(path);
        ::alarm(0);
        // One default sound for each of the two calls, and no play call: asking for a loop does
        // not change that.
        QCOMPARE(out.calls, (QStringList{"default", "default"}));
    }

    void fileNamedByBytesThatAreNotUtf8() {
        // A Latin-1 name from the settings file still names its file.
        const QByteArray name = QFile::encodeName(m_dir.path()) + "/Kl\xE4nge.wav";
        const QByteArray wave = riff(chunk("fmt ", pcmFormat()) + chunk("data", QByteArray(800, '\x10')));
        // Plain POSIX calls create the file, so the name reaches the disk in exactly these bytes.
        // O_EXCL makes the open fail if the file is already there.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, wave.constData(), static_cast<std::size_t>(wave.size())), ssize_t(wave.size()));
        ::close(fd);
        const QString path = decodeKeepingBytes(name);
        QVERIFY(WavePlayer::isPlayableWave(path));
        // The same name with the byte read as a character is another file.
        QVERIFY(!WavePlayer::isPlayableWave(QString::fromLatin1(name)));
    }

    void newMailSound_data() {
        QTest::addColumn<QString>("file"); // "good", "corrupt", "missing"
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QString>("played");
        QTest::newRow("good, once") << "good" << false << "play(%1,0)";
        // The %1 stands for the path, which is known only once newMailSound has made the file.
        QTest::newRow("good, looping") << "good" << true << "play(%1,1)";
        QTest::newRow("corrupt gives default sound") << "corrupt" << true << "default";
        QTest::newRow("missing gives default sound") << "missing" << false << "default";
    }
    void newMailSound() {
        QFETCH(QString, file);
        QFETCH(bool, loop);
        QFETCH(QString, played);
        // This file is never written, so the path serves the "missing" rows as it is.
        QString path = m_dir.filePath("missing.wav");
        if (file == "good")
            path = write("good.wav", riff(chunk("fmt ", pcmFormat()) + chunk("data", QByteArray(100, 'a'))));
        else if (file == "corrupt")
            path = write("corrupt.wav", "RIFF....WAVEjunkjunkjunk");
        FakeOutput out;
        WavePlayer player(out);
        QList<bool> changes;
        player.onPlayingChanged = [&](bool on) { changes << on; };

        player.playNewMailSound(path, loop);
        // The text "default" has no %1, so arg() leaves it unchanged and only warns.
        QCOMPARE(out.calls, QStringList{played.arg(path)});
        // Whatever was heard, the sound counts as playing until it is stopped.
        QVERIFY(player.playing());
        // The name and loop are kept as asked for, even when the default sound was heard instead.
        QCOMPARE(player.waveName(), path);
        QCOMPARE(player.loop(), loop);

        // The options dialog's Play uses the Loop the new-mail sound left.
        out.calls.clear();
        player.playFile(path);
        QCOMPARE(out.calls, QStringList{played.arg(path)});
        QVERIFY(player.playing());

        player.stop();
        QVERIFY(!player.playing());
        QVERIFY(!player.loop());
        QCOMPARE(out.calls.last(), QString("stop"));
        // One change on and one off: the playFile in between found the sound already playing and
        // reported nothing.
        QCOMPARE(changes, (QList<bool>{true, false}));

        // After a stop, Play plays once and does not count as the new-mail sound.
        out.calls.clear();
        player.playFile(path);
        // Only a good file's call shows the loop value. It is 0 now even in the looping row, since
        // stop() cleared it.
        if (file == "good")
            QCOMPARE(out.calls, QStringList{QString("play(%1,0)").arg(path)});
        QVERIFY(!player.playing());
    }

    // A stop reaches the output even when nothing was started through this player.
    void nresetAlwaysStops() {
        FakeOutput out;
        WavePlayer player(out);
        player.stop();
        QCOMPARE(out.calls, QStringList{"stop"});
        player.beep();
        QCOMPARE(out.calls.last(), QString("default"));
    }
};

// Nothing here opens a window, so the tests run on a core application without a display.
QTEST_GUILESS_MAIN(TestWavePlayer)
#include "test_waveplayer.moc"
