// SPDX-License-Identifier: MIT
#pragma once

#include "core/CheckState.h"
#include "core/MailGrid.h"

#include <QStringList>
#include <QtGlobal>

#include <functional>

// A page of more lines than this fails its request as "page too large", as one
// of more bytes than the client's body bound does: every line is held apart.
constexpr qsizetype MaxPageLines = 250000;

// Counts the lines of a page fed in pieces, as splitPageLines will split it:
// a line ends at CR LF, at a lone LF or at a lone CR; a last line without an
// end counts, an empty one after the last end does not.
class PageLineCounter {
public:
    void add(const char* data, qint64 length);
    qsizetype lines() const { return m_lines; }

private:
    qsizetype m_lines = 0;
    bool m_inLine = false; // inside a line that has been counted
    bool m_afterCR = false;
};

// Fetch and scan of one account: slot currentSlot of the state, whose client has
// url set to the login URL. Logs in, fetches the inbox page into the page file
// named after currentProfile, scans it into rows of the grid and the slot's
// formQuery, counts accountNewCount. Request failures are recorded in
// checkFailed / checkErrorText; other errors (a page file that cannot be written)
// throw std::runtime_error and end the check.
// pageLines and rowLines are the scanner's two line buffers (the page, the rows).
void fetchAccount(CheckState& state, MailGrid& grid, QStringList& pageLines, QStringList& rowLines);

// What the message rows of one check may take in all (their text and records),
// so that many large pages never add up.
constexpr qint64 MaxListedBytes = 48LL * 1024 * 1024;
// The same with room: what the grid rows of this check may still take. An
// inbox page whose rows might take more fails its account as "page too large"
// before it is scanned; the rows of a scanned page are taken from the room.
// Once programEnding says so, no further request goes out.
void fetchAccount(CheckState& state, MailGrid& grid, QStringList& pageLines, QStringList& rowLines,
                  qint64& listedRoom, const std::function<bool()>& programEnding);
