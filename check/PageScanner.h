// SPDX-License-Identifier: MIT
#pragma once

#include "core/MailList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;

// The scanner's verdict on an inbox page: None until a page gives one.
enum class InboxVerdict { None, NoNewMail, NewMail };

// Page bytes as text that gives the bytes back: valid UTF-8 decodes as such,
// every other byte is kept as it came (core/KeptBytes.h). What goes back to the
// server (the folder, the form's fields) goes as those bytes; the cells shown
// are read line by line, as UTF-8 where valid and as Windows-1252 otherwise.
QString decodePage(const QByteArray& bytes);
// Lines of a page, without their ends; a line ends at CR LF, at a lone LF or a lone CR.
QStringList splitPageLines(const QString& text);
// Line i as the scanner reads it: at most its first 4096 characters; empty beyond the end.
QString pageLine(const QStringList& lines, qsizetype i);
constexpr qsizetype PageLineLimit = 4096;

// Decodes &nbsp; &quot; &#34; &lt; &gt; in place, in that order; nothing else.
void transform(QString& line);

// "0 new mail" where the character before the "0" is not a digit.
bool saysNoNewMail(const QString& line);
// The page a login answer frames for the inbox folder it names.
inline constexpr QStringView DefaultPageMarker = u"default.htm";
// The text between the third and the fourth "/" of the first line holding
// DefaultPageMarker; empty when there is no such line or it has fewer than four "/".
QString folderIdOf(const QStringList& pageLines);

// What the row pass found on a page.
struct RowPass {
    InboxVerdict verdict = InboxVerdict::None; // None: the page gave no verdict of its own
    int newCount = 0;
};
// The row pass: the decoded seven lines of every new-message row and the two
// lines before the end of the table go to rowLines.
RowPass rowPass(const QStringList& pageLines, QStringList& rowLines);
// The cell pass over the row buffer as read back: one message of the list per new one,
// the hidden inputs outside the rows appended to deleteQuery.
void cellPass(const QStringList& bufferLines, const QString& profile, MailList& list, QString& deleteQuery);

// What the scan of one account's inbox page came to.
struct InboxScan {
    // The page's verdict; the one before it stands when the page gives none.
    InboxVerdict verdict = InboxVerdict::None;
    int newCount = 0;
    // The inbox address with the form's hidden inputs: where a delete continues from.
    QString deleteQuery;
};
// The whole scanner for the profile's page: row pass, row buffer written to the
// page file (CR LF after each line, in the page's own bytes), and the cell pass over the file
// read back when the verdict, the page's or the one before it, is new mail.
// File errors throw std::runtime_error.
// The page's lines are let go before the cell pass: hand them over with
// std::move so that a large page is not held beside its messages.
InboxScan scanInbox(const QString& profile, const QString& inboxAddress, InboxVerdict lastVerdict,
                    MailList& list, QStringList pageLines, QStringList& rowLines);

// Page-file helpers shared with the account fetch.
// Creates the page file anew (an old one is removed first), readable and writable by the user only.
void createPageFile(QFile& file);
// Empties the page file: nothing of a page too large is kept.
void emptyPageFile(QFile& file);
QStringList readPageFileLines(const QString& path);
