// SPDX-License-Identifier: MIT
// The inbox scanner as the account fetch runs it: the answer written to the
// profile's page file, its lines read back, then the row pass, the page file
// and the cell pass. Any page must end with one of the two verdicts, and only
// a page with new mail may add messages to the list, with every cell read as
// text.
#include "check/PageScanner.h"
#include "core/Config.h"
#include "core/KeptBytes.h"
#include "core/MailList.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    overrideProgramFolder(fuzz::scratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString profile = QStringLiteral("fuzzed");
    const QString path = systemFilePath(profile);
    fuzz::writeFile(path, fuzz::bytes(data, size));
    MailList list;
    QStringList pageLines = readPageFileLines(path);
    QStringList rowLines;
    const InboxScan scan =
        scanInbox(profile, QStringLiteral("inbox"), InboxVerdict::None, list, pageLines, rowLines);

    if (scan.verdict != InboxVerdict::NewMail && scan.verdict != InboxVerdict::NoNewMail &&
        scan.verdict != InboxVerdict::None)
        fuzz::broken("an unknown verdict");
    if (scan.newCount < 0)
        fuzz::broken("a negative count of new messages");
    if (!list.isEmpty() && scan.verdict != InboxVerdict::NewMail)
        fuzz::broken("messages listed from a page without new mail");
    // The cells shown are read as text, never left as bytes.
    for (const MailMessage& message : list.messages()) {
        for (const QString* cell : {&message.subject, &message.sender, &message.date, &message.size}) {
            if (holdsKeptBytes(*cell))
                fuzz::broken("a shown cell holds a byte it did not read as text");
        }
    }
    return 0;
}
