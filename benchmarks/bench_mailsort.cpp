// SPDX-License-Identifier: MIT
// Sorting the list of new messages by each column: the model's sort (keys
// converted once, then the list reordered and the model told) beside the floor
// of converting the keys once and sorting row numbers by them, and beside a
// sort that converts both cells again at every comparison.
#include "core/MailList.h"
#include "core/MailListModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int Rows = 20000;

// Rows like a large check's: a few profiles, sizes of 1 to 999 K (some with a
// decimal), subjects and senders of varied length, dates, links, form parts.
const QList<MailMessage>& sampleMessages() {
    static const QList<MailMessage> messages = [] {
        std::mt19937 random(17);
        const auto word = [&](int minLength, int maxLength) {
            std::uniform_int_distribution<int> length(minLength, maxLength);
            std::uniform_int_distribution<int> letter(0, 51);
            QString text;
            for (int i = length(random); i > 0; --i) {
                const int l = letter(random);
                text += QChar(l < 26 ? 'a' + l : 'A' + l - 26);
            }
            return text;
        };
        std::uniform_int_distribution<int> size(1, 999);
        std::uniform_int_distribution<int> profile(1, 5);
        std::uniform_int_distribution<int> day(1, 28);
        QList<MailMessage> out;
        out.reserve(Rows);
        for (int r = 0; r < Rows; ++r) {
            MailMessage m;
            m.profile = QStringLiteral("Account %1").arg(profile(random));
            m.subject = word(3, 12) + QLatin1Char(' ') + word(2, 20);
            m.sender = word(4, 10) + QStringLiteral("@example.org");
            m.size = r % 7 == 0 ? QStringLiteral("%1.5").arg(size(random)) : QString::number(size(random));
            m.date = QStringLiteral("05/%1/99").arg(day(random), 2, 10, QLatin1Char('0'));
            m.link = QStringLiteral("http://webmail.example/main/read.htm?id=%1").arg(100000 + r);
            m.msg = QStringLiteral("m%1=checked&id%1=%2&fl%1=A1B2").arg(r).arg(100000 + r);
            out.append(m);
        }
        return out;
    }();
    return messages;
}

int compareBytes(const QByteArray& x, const QByteArray& y) {
    const int c =
        std::memcmp(x.constData(), y.constData(), static_cast<std::size_t>(std::min(x.size(), y.size())));
    if (c != 0)
        return c;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// The real path: MailListModel::sort over a fresh copy of the rows, with a
// current index held as a view holds one.
void BM_ModelSort(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    MailList list;
    MailListModel model(list);
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        list.clear();
        // A list of its own, as the check leaves it, not one shared with the sample.
        QList<MailMessage> fresh = sampleMessages();
        fresh.detach();
        list.append(std::move(fresh));
        const QPersistentModelIndex current = model.index(Rows / 2, 0);
        state.ResumeTiming();
        model.sort(column, Qt::AscendingOrder);
        benchmark::DoNotOptimize(current.row());
    }
    state.SetLabel(MailList::headerTexts().at(column).toStdString());
}

// The floor: the keys converted once, row numbers sorted by them; no rows move.
void BM_KeysConvertedOnceFloor(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const QList<MailMessage>& messages = sampleMessages();
    for ([[maybe_unused]] auto _ : state) {
        std::vector<int> order(Rows);
        std::iota(order.begin(), order.end(), 0);
        if (column == MailList::SizeColumn) {
            std::vector<double> keys;
            keys.reserve(Rows);
            for (const MailMessage& m : messages)
                keys.push_back(m.size.toDouble());
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
            });
        } else {
            std::vector<QByteArray> keys;
            keys.reserve(Rows);
            for (const MailMessage& m : messages)
                keys.push_back(MailList::text(m, column).toUtf8());
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return compareBytes(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]) < 0;
            });
        }
        benchmark::DoNotOptimize(order.data());
    }
    state.SetLabel(MailList::headerTexts().at(column).toStdString());
}

// Both cells converted again at every comparison, as a sort that keeps only
// the texts does.
void BM_ConvertingPerComparison(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const QList<MailMessage>& messages = sampleMessages();
    for ([[maybe_unused]] auto _ : state) {
        std::vector<int> order(Rows);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const QString& x = MailList::text(messages.at(a), column);
            const QString& y = MailList::text(messages.at(b), column);
            if (column == MailList::SizeColumn)
                return x.toDouble() < y.toDouble();
            return compareBytes(x.toUtf8(), y.toUtf8()) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetLabel(MailList::headerTexts().at(column).toStdString());
}

} // namespace

BENCHMARK(BM_ModelSort)->DenseRange(0, MailList::ColumnCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeysConvertedOnceFloor)->DenseRange(0, MailList::ColumnCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingPerComparison)
    ->DenseRange(0, MailList::ColumnCount - 1)
    ->Unit(benchmark::kMillisecond);
