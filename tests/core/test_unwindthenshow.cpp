// SPDX-License-Identifier: MIT
#include "core/ErrorText.h"
#include "core/Facilities.h"
#include "core/UnwindThenShow.h"

#include <QTest>

#include <stdexcept>

// Records each error shown, and what had happened by then.
class OrderedMessages : public UserMessages {
public:
    // Keeps a reference, not a copy, so the list must outlive this object. The test's own steps go
    // into the same list, which is what makes their order against the messages visible.
    explicit OrderedMessages(QStringList& log) : m_log(log) {}
    void showError(const QString& text) override { m_log << QStringLiteral("shown: ") + text; }

private:
    QStringList& m_log;
};

class TestUnwindThenShow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void order_data() {
        QTest::addColumn<QString>("throws"); // "", "std", "other"
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("no error") << "" << true << QStringList{"work", "unwind"};
        // The text thrown by the work must reach the user unchanged, after "unwind".
        QTest::newRow("an error") << "std" << false
                                  << QStringList{"work", "unwind", "shown: Cannot create file temp2.html"};
        QTest::newRow("something that is no exception class")
            << "other" << false << QStringList{"work", "unwind", "shown: " + UnknownErrorText};
    }
    // The error box comes only after the unwinding, which runs whatever happened.
    void order() {
        QFETCH(QString, throws);
        QFETCH(bool, succeeded);
        QFETCH(QStringList, log);
        QStringList seen;
        OrderedMessages messages(seen);
        // Returns true only when the work did not throw. Both callbacks and the messages object
        // write to the one list, so a single comparison covers what happened and in which order.
        const bool result = unwindThenShowError(
            messages,
            [&] {
                seen << "work";
                if (throws == QLatin1String("std"))
                    throw std::runtime_error("Cannot create file temp2.html");
                // An int is not derived from std::exception and carries no text, so a handler for
                // that class alone would miss it; UnknownErrorText is shown instead.
                if (throws == QLatin1String("other"))
                    throw 42;
            },
            [&] { seen << "unwind"; });
        QCOMPARE(result, succeeded);
        QCOMPARE(seen, log);
    }
};

QTEST_GUILESS_MAIN(TestUnwindThenShow)
#include "test_unwindthenshow.moc"
