// SPDX-License-Identifier: MIT
// The inbox scanner over a page of 2,000 messages, against merely splitting
// the same page into lines.
#include "check/PageScanner.h"
#include "core/Config.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the page head, one table row per message and a tail with the form's closing fields. With
// 0 messages, only head and tail remain.
QByteArray inboxPage(int messages) {
    QByteArray page = "<html><head><title>Inbox</title></head><body>\r\n"
                      "<form name=\"inbox\" action=\"/main/folders/A1B2/inbox.htm\" method=\"get\">\r\n"
                      "<p><b>Inbox</b>: many messages, some new mail</p>\r\n"
                      "<table border=\"0\" width=\"100%\">\r\n"
                      "<tr><td>&nbsp;</td><td>FROM</td><td>DATE</td><td>SUBJECT</td><td>SIZE</td>\r\n"
                      "</tr>\r\n";
    // Rows count from 1, and the number ties a row's fields together: row 7 has m7, id7 and fl7.
    for (int i = 1; i <= messages; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<tr><td><img src=\"graph/newmail.gif\"><input type=\"checkbox\" name=\"m" + n +
                "\" value=\"on\"></td>\r\n";
        // Ids run from 1001 for row 1 to 3000 for row 2000.
        page +=
            "<input type=\"hidden\" name=\"id" + n + "\" value=\"" + QByteArray::number(1000 + i) + "\">\r\n";
        page += "<input type=\"hidden\" name=\"fl" + n + "\" value=\"A1B2\">\r\n";
        page += "<td><img src=\"graph/dot.gif\" width=\"1\" height=\"1\"><a "
                "href=\"/main/folders/A1B2/read.htm?m=" +
                n + "\">Sender number " + n + "</a></td>\r\n";
        page += "<td nowrap=\"nowrap\">05/12/99</td>\r\n";
        // Entities give the decoding some work: row 7's subject stands for "Subject" of message
        // <7>, quotes included.
        page += "<td class=\"subject\">&quot;Subject&quot; of message &lt;" + n + "&gt;</td>\r\n";
        // Sizes cycle through 0K to 96K: row 96 has 96K, row 97 has 0K and row 98 has 1K.
        page += "<td align=\"right\">" + QByteArray::number(i % 97) + "K</td></tr>\r\n";
    }
    page += "<input type=\"hidden\" name=\"folder\" value=\"A1B2\">\r\n"
            "<input type=\"hidden\" name=\"sid\" value=\"0123456789abcdef\">\r\n"
            "</table>\r\n</form></body></html>\r\n";
    return page;
}

// Built once, on the first call, and then shared by reference. The benchmarks first call it before
// their timed loops, so building the page is not measured.
const QByteArray& page2000() {
    static const QByteArray page = inboxPage(2000);
    return page;
}

void BM_SplitLinesBaseline(benchmark::State& state) {
    const QByteArray& page = page2000();
    for ([[maybe_unused]] auto _ : state) {
        // Decoding is included because the full scan below does it too, so the difference between
        // the two is the cost of scanning.
        QStringList lines = splitPageLines(decodePage(page));
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
}

void BM_ScanInbox2000(benchmark::State& state) {
    QTemporaryDir folder;
    // Points the program folder at a temporary directory for the length of this benchmark, before
    // the first scan runs.
    overrideProgramFolder(folder.path());
    const QByteArray& page = page2000();
    MailList list;
    QStringList rowLines;
    int rows = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Emptied each round, so the count tested after the loop is that of a single scan.
        list.clear();
        const QStringList lines = splitPageLines(decodePage(page));
        scanInbox(QStringLiteral("Bench"), QStringLiteral("http://host/main/folders/A1B2/inbox.htm"),
                  InboxVerdict::None, list, lines, rowLines);
        rows = list.size();
    }
    if (rows != 2000)
        state.SkipWithError("scanner did not find every row");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size());
    // Replaces the temporary path before folder goes out of scope and its directory is deleted.
    overrideProgramFolder(QString());
}

// The two passes apart, to see where the time goes.
void BM_RowPass2000(benchmark::State& state) {
    // Decoding and splitting happen outside the loop, so only the row pass is timed.
    const QStringList lines = splitPageLines(decodePage(page2000()));
    QStringList rowLines;
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(rowPass(lines, rowLines));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page2000().size());
}

void BM_CellPass2000(benchmark::State& state) {
    const QStringList lines = splitPageLines(decodePage(page2000()));
    QStringList rowLines;
    // Run once, untimed, to fill rowLines, which is the cell pass's input.
    rowPass(lines, rowLines);
    MailList list;
    for ([[maybe_unused]] auto _ : state) {
        list.clear();
        QString query;
        cellPass(rowLines, QStringLiteral("Bench"), list, query);
    }
    // Counts the whole page's bytes, not those of rowLines, so the throughput can be compared with
    // that of the other benchmarks here.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page2000().size());
}

} // namespace

// Without UseRealTime, CPU time decides how many iterations run.
BENCHMARK(BM_RowPass2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellPass2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLinesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInbox2000)->Unit(benchmark::kMillisecond);
