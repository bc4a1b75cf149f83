// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1252 as the WHATWG encoding standard defines it: 0x80..0x9F are the
// euro sign, curly quotes, dashes and the like, the five bytes it leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters
// of the same number, and every other byte is its Latin-1 character. Each byte
// gives one character and no two bytes the same one.
QString decodeWindows1252(QByteArrayView bytes);
// The reverse: "?" for a character the code page does not hold.
QByteArray encodeWindows1252(QStringView text);

// One line of a server's answer as text: UTF-8 when the line is valid UTF-8,
// Windows-1252 otherwise.
QString decodeAnswerLine(QByteArrayView line);

// A piece of a line decoded keeping its bytes (core/KeptBytes.h) as the user
// reads it: the piece itself when the line was valid UTF-8 (it holds no kept
// byte), otherwise the piece's bytes read as Windows-1252, as decodeAnswerLine
// reads the whole line.
QString readableText(QStringView piece, QStringView line);
