// SPDX-License-Identifier: MIT
#include "core/MailList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A stable bottom-up merge sort of row numbers. It needs no strict weak
// ordering (std::stable_sort does), so a size that equals every other size
// stays well defined. compare(a, b) > 0 puts b before a; otherwise a stays first.
template <class Compare> std::vector<int> mergeSorted(int count, Compare compare) {
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        order[static_cast<std::size_t>(r)] = r;
    std::vector<int> buffer(order.size());
    for (std::size_t width = 1; width < order.size(); width *= 2) {
        for (std::size_t lo = 0; lo < order.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, order.size());
            const std::size_t hi = std::min(lo + 2 * width, order.size());
            std::size_t i = lo;
            std::size_t j = mid;
            std::size_t k = lo;
            while (i < mid && j < hi)
                buffer[k++] = compare(order[i], order[j]) > 0 ? order[j++] : order[i++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    return order;
}

// The number of a size cell, or NaN when it is no finite decimal number.
double sizeKey(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

int compareBytes(const QByteArray& x, const QByteArray& y) {
    const int c =
        std::memcmp(x.constData(), y.constData(), static_cast<std::size_t>(std::min(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (x.size() == y.size())
        return 0;
    return x.size() < y.size() ? -1 : 1;
}

} // namespace

const QStringList& MailList::headerTexts() {
    static const QStringList texts{QStringLiteral("Profile"), QStringLiteral("Subject"),
                                   QStringLiteral("Sender"),  QStringLiteral("Size(K)"),
                                   QStringLiteral("Date"),    QStringLiteral("Link"),
                                   QStringLiteral("Msg")};
    return texts;
}

const QString& MailList::text(const MailMessage& message, int column) {
    static const QString none;
    switch (column) {
    case ProfileColumn:
        return message.profile;
    case SubjectColumn:
        return message.subject;
    case SenderColumn:
        return message.sender;
    case SizeColumn:
        return message.size;
    case DateColumn:
        return message.date;
    case LinkColumn:
        return message.link;
    case MsgColumn:
        return message.msg;
    default:
        return none;
    }
}

MailList::MailList(QObject* parent) : QObject(parent) {}

void MailList::clear() {
    Q_EMIT aboutToBeCleared();
    m_messages.clear();
    Q_EMIT cleared();
}

void MailList::append(QList<MailMessage> messages) {
    if (messages.isEmpty())
        return;
    Q_EMIT aboutToAppend(size(), size() + static_cast<int>(messages.size()) - 1);
    if (m_messages.isEmpty())
        m_messages = std::move(messages);
    else
        m_messages.append(std::move(messages));
    Q_EMIT appended();
}

bool MailList::remove(const MailMessage& message) {
    const qsizetype row = m_messages.indexOf(message);
    if (row < 0)
        return false;
    Q_EMIT aboutToRemove(static_cast<int>(row));
    m_messages.removeAt(row);
    Q_EMIT removed();
    return true;
}

bool MailList::sortByColumn(int column, Qt::SortOrder order) {
    if (m_sortLocked || size() < 2 || column < 0 || column >= ColumnCount)
        return false;
    const int sign = order == Qt::AscendingOrder ? 1 : -1;
    std::vector<int> sortedRows;
    if (column == SizeColumn) {
        std::vector<double> keys;
        keys.reserve(static_cast<std::size_t>(m_messages.size()));
        for (const MailMessage& message : std::as_const(m_messages))
            keys.push_back(sizeKey(message.size));
        sortedRows = mergeSorted(size(), [&](int a, int b) {
            const double x = keys[static_cast<std::size_t>(a)];
            const double y = keys[static_cast<std::size_t>(b)];
            if (std::isnan(x) || std::isnan(y) || x == y)
                return 0;
            return x < y ? -sign : sign;
        });
    } else {
        std::vector<QByteArray> keys;
        keys.reserve(static_cast<std::size_t>(m_messages.size()));
        for (const MailMessage& message : std::as_const(m_messages))
            keys.push_back(text(message, column).toUtf8());
        sortedRows = mergeSorted(size(), [&](int a, int b) {
            return sign * compareBytes(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
        });
    }

    Q_EMIT aboutToBeSorted();
    QList<MailMessage> reordered;
    reordered.reserve(m_messages.size());
    QList<int> newRowOf(m_messages.size());
    for (std::size_t i = 0; i < sortedRows.size(); ++i) {
        reordered.append(std::move(m_messages[sortedRows[i]]));
        newRowOf[sortedRows[i]] = static_cast<int>(i);
    }
    m_messages.swap(reordered);
    Q_EMIT sorted(newRowOf);
    return true;
}
