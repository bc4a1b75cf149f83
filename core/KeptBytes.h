// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Text read from a file or a file name that need not be valid UTF-8. Valid
// UTF-8 decodes as usual; every byte that is not part of a valid sequence
// becomes one of the lone surrogates U+DC80..U+DCFF, so encoding gives back
// exactly the bytes that were read. Characters added by the program encode as
// UTF-8.
QString decodeKeepingBytes(const QByteArray& bytes);
QByteArray encodeKeepingBytes(QStringView text);
// Whether the text holds a byte kept that way (it then names a file only by
// its bytes: open it with openKeepingBytes).
bool holdsKeptBytes(QStringView text);
// Opens a regular file named by such text for reading, by its bytes, without
// waiting on it. The descriptor, or -1 with errno set; a FIFO, a device or a
// folder is refused.
int openKeepingBytes(const QString& path);
