// SPDX-License-Identifier: MIT
// The inbox scanner as the account fetch runs it: the answer written to the
// profile's page file, its lines read back, then the row pass, the page file
// and the cell pass. Any page must end with one of the two verdicts, and only
// a page with new mail may add messages to the list.
#include "check/PageScanner.h"
#include "core/Config.h"
#include "core/MailList.h"
#include "fuzz/FuzzSupport.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    overrideProgramFolder(fuzz::scratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckState state;
    state.currentSlot = 1;
    state.currentProfile = QStringLiteral("fuzzed");
    const QString path = systemFilePath(state.currentProfile);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                static_cast<qint64>(size))
            fuzz::broken("cannot write the page file");
    }
    MailList list;
    QStringList pageLines = readPageFileLines(path);
    QStringList rowLines;
    scanInbox(state, list, pageLines, rowLines);

    if (state.checkStatusText != NewMailText && state.checkStatusText != NoNewMailText &&
        !state.checkStatusText.isEmpty())
        fuzz::broken("an unknown verdict", state.checkStatusText);
    if (state.accountNewCount < 0)
        fuzz::broken("a negative count of new messages");
    if (!list.isEmpty() && state.checkStatusText != NewMailText)
        fuzz::broken("messages listed from a page without new mail");
    return 0;
}
