// SPDX-License-Identifier: MIT
#pragma once

#include "CheckState.h"
#include "MailGrid.h"

#include <QStringList>

// Fetch and scan of one account: slot currentSlot of the state, whose client has
// URL set to the login URL. Logs in, fetches the inbox page into the page file
// named after currentProfile, scans it into rows of the grid and the slot's
// formQuery, counts accountNewCount. Request failures are recorded in
// checkFailed / checkErrorText; other errors (a page file that cannot be written)
// throw std::runtime_error and end the check.
// pageLines and rowLines are the scanner's two line buffers (the page, the rows).
void fetchAccount(CheckState& state, MailGrid& grid, QStringList& pageLines, QStringList& rowLines);
