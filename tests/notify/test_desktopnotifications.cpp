// SPDX-License-Identifier: MIT
// What the desktop is told after a check: the decisions against a recording
// fake, then the calls on the wire against a stand-in notification service on
// the test's private session bus.
#include "core/MailList.h"
#include "notify/DesktopNotifications.h"
#include "notify/NotificationService.h"
#include "tests/support/FakeNotificationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace {

// The outcome follows from the count: a count above 0 means new mail, and the default of 0 means a
// check that worked and found none.
AccountResult ok(const QString& profile, int count = 0) {
    AccountResult r;
    r.profile = profile;
    r.outcome = count > 0 ? AccountResult::Outcome::NewMail : AccountResult::Outcome::NoNewMail;
    r.newCount = count;
    return r;
}

// The detail matters for FailureReason::Other, where the tests expect it as the text shown. The
// other reasons used here have fixed wordings.
AccountResult failed(const QString& profile, FailureReason reason, const QString& detail = QString()) {
    AccountResult r;
    r.profile = profile;
    r.outcome = AccountResult::Outcome::Failed;
    r.reason = reason;
    r.detail = detail;
    return r;
}

// Relies on the default choices having both kinds of notification switched on, since tests for
// mail and for failures share it.
const NotificationChoices Both{};

// The notification service as the desktop provides it, registered under its
// well-known name on a connection of its own.
class StandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One received Notify call. The fields stand in the order of the slot's parameters, because
    // Notify fills them by position.
    struct Call {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;
    QList<uint> closes;
    // Raised before use, so the first notification gets id 42, the number onTheBus() waits for.
    uint nextId = 41;

public Q_SLOTS:
    // Qt derives the D-Bus method from this slot, so its name and the order and types of its
    // parameters must match what clients send: susssasa{sv}i. A changed type would make the call
    // fail to find the method.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        // A replaced notification keeps its id, and only one that replaces nothing gets a new
        // number.
        return replacesId != 0 ? replacesId : ++nextId;
    }
    // Records the id only. No signal about the closing goes back to the caller.
    void CloseNotification(uint id) { closes.append(id); }
    // Claims support for markup in the body, the case in which unescaped mail text would be read
    // as tags.
    QStringList GetCapabilities() { return {"body", "body-markup", "actions"}; }
};

} // namespace

// Qt Test runs the slots in the order they are declared. All but the last two use the fake
// service. Those two share the session bus, and onTheBus() has to give the service name back
// before withoutTheService() can find it unowned.
class TestDesktopNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newMailListsTheFirstFiveEscaped();
    void choices_data();
    void choices();
    void failingAndWorkingAgain();
    void newMailOnce_data();
    void newMailOnce();
    void messageKeys();
    void eachReplacesTheOneBefore();
    void actionOpensTheWindowAndShowingItCloses();
    void onTheBus();
    void withoutTheService();
};

void TestDesktopNotifications::newMailListsTheFirstFiveEscaped() {
    FakeNotificationService service;
    DesktopNotifications notifications(service);
    QList<MessageLine> messages;
    // Puts markup characters in both the sender and the subject, as both end up in the same body.
    messages.append(MessageLine{"Ann <ann@x.example>", "<a href=\"http://evil.example\">click</a> & win"});
    // Adds six more for seven in all, so the summary must say 7 while the body stops after five
    // lines.
    for (int i = 2; i <= 7; ++i)
        messages.append(MessageLine{"Sender " + QString::number(i), "Subject " + QString::number(i)});
    notifications.checkEnded({ok("Alice", 7)}, 7, messages, Both);

    QCOMPARE(service.sent.size(), 1);
    const auto& r = service.sent.at(0).request;
    QCOMPARE(r.summary, QString("You have 7 new E-mail !!"));
    QCOMPARE(
        r.body,
        QString("Ann &lt;ann@x.example&gt;: &lt;a href=&quot;http://evil.example&quot;&gt;click&lt;/a&gt; "
                "&amp; win\n"
                "Sender 2: Subject 2\nSender 3: Subject 3\nSender 4: Subject 4\nSender 5: Subject 5"));
    // Actions are a flat list of pairs, a key followed by its label. By convention "default" is
    // the key sent for a click on the notification itself.
    QCOMPARE(r.actions, (QStringList{"default", "View Message Header"}));
    QCOMPARE(r.replacesId, 0u);
    // Nothing of the body can start a tag or an entity of its own.
    QVERIFY(!r.body.contains('<'));
    // A control character turns into a space and an apostrophe stays. The literal is split after
    // \x01 because the b that follows is a hex digit and would become part of the escape.
    QCOMPARE(DesktopNotifications::escaped("a\x01"
                                           "b'c"),
             QString("a b'c"));

    // The list's messages, in its order, become the lines.
    MailList list;
    MailMessage ann;
    ann.sender = "Ann";
    ann.subject = "Hello";
    MailMessage bob;
    bob.sender = "Bob";
    bob.subject = "Re: Hello";
    list.append({ann, bob});
    const QList<MessageLine> lines = DesktopNotifications::messagesOf(list);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).sender, QString("Bob"));
    QCOMPARE(lines.at(1).subject, QString("Re: Hello"));
}

void TestDesktopNotifications::choices_data() {
    QTest::addColumn<bool>("newMail");
    QTest::addColumn<bool>("failures");
    QTest::addColumn<QString>("summary"); // empty: nothing is sent
    QTest::addColumn<QString>("body");
    // Mail and failure from one check share a single notification. The mail supplies the summary,
    // and the failure is added as a line below the messages.
    QTest::newRow("both") << true << true << "You have 2 new E-mail !!"
                          << "Ann: Hi\nBob: host could not be resolved";
    QTest::newRow("new mail only") << true << false << "You have 2 new E-mail !!"
                                   << "Ann: Hi";
    // With new mail switched off, the summary falls back to naming the failing account, although
    // the same check also found mail.
    QTest::newRow("failures only") << false << true << "Error in checking Bob"
                                   << "Bob: host could not be resolved";
    QTest::newRow("neither") << false << false << ""
                             << "";
}
void TestDesktopNotifications::choices() {
    QFETCH(bool, newMail);
    QFETCH(bool, failures);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    FakeNotificationService service;
    DesktopNotifications notifications(service);
    // The count of 2 is passed next to a single message, so the summary must take its number from
    // the count and not from the lines.
    notifications.checkEnded({ok("Alice", 2), failed("Bob", FailureReason::HostNotFound)}, 2, {{"Ann", "Hi"}},
                             NotificationChoices{.newMail = newMail, .accountFailures = failures});
    QCOMPARE(service.sent.size(), summary.isEmpty() ? 0 : 1);
    if (!summary.isEmpty()) {
        QCOMPARE(service.sent.at(0).request.summary, summary);
        QCOMPARE(service.sent.at(0).request.body, body);
        // Only the new-mail notification opens the list.
        QCOMPARE(service.sent.at(0).request.actions.isEmpty(), !newMail);
    }
}

// One DesktopNotifications object goes through all the steps, since what is tested is its memory
// of which account failed last and why. Each step therefore depends on those before it.
void TestDesktopNotifications::failingAndWorkingAgain() {
    FakeNotificationService service;
    DesktopNotifications notifications(service);
    struct Step {
        QList<AccountResult> results;
        QString summary; // empty: nothing is sent after this check
        QString body;
    };
    // Bob fails in the first four checks, is left out of the fifth and works in the sixth. He is
    // still reported there as working again, so an account missing from a check must keep its
    // remembered failure.
    const QList<Step> steps{
        {{ok("Alice"), failed("Bob", FailureReason::LoginNotAccepted)},
         "Error in checking Bob",
         "Bob: login not accepted"},
        // The same failure again, and again: told once.
        {{ok("Alice"), failed("Bob", FailureReason::LoginNotAccepted)}, "", ""},
        {{ok("Alice"), failed("Bob", FailureReason::LoginNotAccepted)}, "", ""},
        // Another reason is another failure; a second account joins.
        {{failed("Alice", FailureReason::Other, "500 Internal Server Error"),
          failed("Bob", FailureReason::ConnectionRefused)},
         "Error in checking Alice, Bob",
         "Alice: 500 Internal Server Error\nBob: connection refused"},
        // A check that leaves Bob out says nothing about him.
        {{failed("Alice", FailureReason::Other, "500 Internal Server Error")}, "", ""},
        {{ok("Alice"), ok("Bob")},
         "Checking works again for Alice, Bob",
         "Alice: works again\nBob: works again"},
        {{ok("Alice"), ok("Bob")}, "", ""},
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const qsizetype before = service.sent.size();
        notifications.checkEnded(steps.at(i).results, 0, {}, Both);
        const bool sent = !steps.at(i).summary.isEmpty();
        // Counts against the number before this check, so a silent step must add nothing and a
        // speaking one exactly one.
        QCOMPARE(service.sent.size(), before + (sent ? 1 : 0));
        if (sent) {
            // Gives the notification its id. Without an answer the next one would be held back and
            // the count in a later step would be wrong.
            service.answer(uint(10 + i));
            QCOMPARE(service.sent.last().request.summary, steps.at(i).summary);
            QCOMPARE(service.sent.last().request.body, steps.at(i).body);
            // Neither a failure nor the news that checking works again offers an action, as there
            // is no new mail to open.
            QVERIFY(service.sent.last().request.actions.isEmpty());
            // A failure carries the desktop's error icon.
            QCOMPARE(service.sent.last().request.icon == "dialog-error",
                     steps.at(i).summary.startsWith("Error in checking"));
        }
    }
}

void TestDesktopNotifications::newMailOnce_data() {
    // Each check's messages, ';' between checks; each message "sender:subject";
    // a check with "-" finds none. The lines each check's notification holds,
    // '|' between them; "-" for a check that sends nothing.
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QStringList>("sent");
    // The third check brings one new message. Cy comes first although it is last in the list, and
    // the known ones follow in list order.
    QTest::newRow("same mail twice, then one more")
        << QStringList{"Ann:Hi,Bob:Re", "Ann:Hi,Bob:Re", "Ann:Hi,Bob:Re,Cy:New"}
        << QStringList{"Ann: Hi|Bob: Re", "-", "Cy: New|Ann: Hi|Bob: Re"};
    // F was past the fifth line and never shown, yet it counts as known in the second check. Only
    // G is new. It takes the first line, which pushes E and F out.
    QTest::newRow("the new one named first past the fifth line")
        << QStringList{"A:1,B:2,C:3,D:4,E:5,F:6", "A:1,B:2,C:3,D:4,E:5,F:6,G:7"}
        << QStringList{"A: 1|B: 2|C: 3|D: 4|E: 5", "G: 7|A: 1|B: 2|C: 3|D: 4"};
    QTest::newRow("two new ones keep the list's order")
        << QStringList{"Ann:Hi", "Bob:Re,Cy:New,Ann:Hi"} << QStringList{"Ann: Hi", "Bob: Re|Cy: New|Ann: Hi"};
    // Fewer messages than before is no reason to notify, because what counts is whether a message
    // is new and not whether the number changed.
    QTest::newRow("fewer messages: nothing new")
        << QStringList{"Ann:Hi,Bob:Re", "Bob:Re", "Bob:Re"} << QStringList{"Ann: Hi|Bob: Re", "-", "-"};
    // A check without mail does not wipe the memory, so Ann's message is still known in the third
    // check.
    QTest::newRow("a check without mail between") << QStringList{"Ann:Hi", "-", "Ann:Hi", "Ann:Hi,Bob:Re"}
                                                  << QStringList{"Ann: Hi", "-", "-", "Bob: Re|Ann: Hi"};
    QTest::newRow("a message that went and came back is no news")
        << QStringList{"Ann:Hi,Bob:Re", "Ann:Hi", "Ann:Hi,Bob:Re"}
        << QStringList{"Ann: Hi|Bob: Re", "-", "-"};
}
void TestDesktopNotifications::newMailOnce() {
    QFETCH(QStringList, checks);
    QFETCH(QStringList, sent);
    FakeNotificationService service;
    DesktopNotifications notifications(service);
    for (qsizetype i = 0; i < checks.size(); ++i) {
        QList<MessageLine> messages;
        // A dash leaves the list empty, so the check is reported with a count of 0. Otherwise
        // commas part the messages and the first colon parts sender from subject.
        if (checks.at(i) != "-")
            for (const QString& m : checks.at(i).split(','))
                messages.append(MessageLine{m.section(':', 0, 0), m.section(':', 1)});
        const qsizetype before = service.sent.size();
        notifications.checkEnded({ok("Alice", int(messages.size()))}, int(messages.size()), messages, Both);
        if (sent.at(i) == "-") {
            QVERIFY2(service.sent.size() == before, qPrintable(QString("check %1 sent one").arg(i + 1)));
            continue;
        }
        QVERIFY2(service.sent.size() == before + 1, qPrintable(QString("check %1 sent none").arg(i + 1)));
        // The expected text is copied first, because replace() changes the string it is called on
        // and the fetched list is only read.
        QCOMPARE(service.sent.last().request.body, QString(sent.at(i)).replace('|', '\n'));
        QCOMPARE(service.sent.last().request.icon, QString("mail-unread"));
        // Answered within the round, so that the next check's notification is sent at once and not
        // kept waiting for an id.
        service.answer(7);
    }
}

// The list's messages are told apart by what the page shows of them: the
// same texts in another account, or on another date, are another message.
void TestDesktopNotifications::messageKeys() {
    // Sender, subject and size are the same for every message, so only the account, the date and
    // the link can tell two of them apart.
    const auto message = [](const QString& profile, const QString& date, const QString& link) {
        MailMessage m;
        m.profile = profile;
        m.sender = "Ann";
        m.subject = "Hi";
        m.size = "2";
        m.date = date;
        m.link = link;
        return m;
    };
    MailList first;
    first.append({message("Alice", "Mon", "http://x/1?s=a")});
    MailList again;
    again.append({message("Alice", "Mon", "http://x/1?s=b")});
    MailList other;
    // Each of the two differs from the first message in one respect, the first in its account and
    // the second in its date. Both have to count as new.
    other.append({message("Bob", "Mon", "http://x/1?s=a"), message("Alice", "Tue", "http://x/1?s=a")});
    FakeNotificationService service;
    DesktopNotifications notifications(service);
    notifications.checkEnded({ok("Alice", 1)}, 1, DesktopNotifications::messagesOf(first), Both);
    service.answer(3);
    // A new session's link is the same message.
    notifications.checkEnded({ok("Alice", 1)}, 1, DesktopNotifications::messagesOf(again), Both);
    QCOMPARE(service.sent.size(), 1);
    notifications.checkEnded({ok("Alice", 2)}, 2, DesktopNotifications::messagesOf(other), Both);
    QCOMPARE(service.sent.size(), 2);
    // The two lines read the same because a line shows only sender and subject. That both are
    // there proves that account and date were compared.
    QCOMPARE(service.sent.last().request.body, QString("Ann: Hi\nAnn: Hi"));
}

// Follows one id through its life: held back until known, reused by later notifications, then
// dropped after the user closes it or the service answers 0. The places in service.sent build on
// each other, so a step put in between shifts the later ones.
void TestDesktopNotifications::eachReplacesTheOneBefore() {
    FakeNotificationService service;
    DesktopNotifications notifications(service);
    notifications.checkEnded({ok("Alice", 1)}, 1, {{"Ann", "Hi"}}, Both);
    // A second one before the service gave the first its id waits for it.
    notifications.checkEnded({ok("Alice", 2)}, 2, {{"Bob", "Re: Hi"}, {"Ann", "Hi"}}, Both);
    QCOMPARE(service.sent.size(), 1);
    // The id arrives, and the waiting second notification goes out at once as a replacement for 7.
    service.answer(7);
    QCOMPARE(service.sent.size(), 2);
    QCOMPARE(service.sent.at(1).request.replacesId, 7u);
    QCOMPARE(service.sent.at(1).request.summary, QString("You have 2 new E-mail !!"));
    service.answer(7);
    // A failure takes the place of the mail notification too, so the program keeps one
    // notification and not one of each kind.
    notifications.checkEnded({failed("Alice", FailureReason::TimedOut)}, 0, {}, Both);
    QCOMPARE(service.sent.at(2).request.replacesId, 7u);
    service.answer(7);
    // Closed by the user: the next one is a new one.
    service.closedByUser(7);
    notifications.checkEnded({ok("Alice", 1)}, 1, {{"Cy", "Hey"}}, Both);
    // Replacing id 7 after the user closed it would refer to something gone, so 0 asks for a new
    // notification.
    QCOMPARE(service.sent.at(3).request.replacesId, 0u);
    // A service that did not show one leaves nothing to replace.
    service.answer(0);
    notifications.checkEnded({ok("Alice", 1)}, 1, {{"Di", "Yo"}}, Both);
    QCOMPARE(service.sent.at(4).request.replacesId, 0u);
}

void TestDesktopNotifications::actionOpensTheWindowAndShowingItCloses() {
    FakeNotificationService service;
    DesktopNotifications notifications(service);
    QSignalSpy open(&notifications, &DesktopNotifications::openNewMailRequested);
    notifications.checkEnded({ok("Alice", 1)}, 1, {{"Ann", "Hi"}}, Both);
    service.answer(5);
    // Every program on the bus hears of every click, so both the id and the action key must match
    // before the window is asked for.
    service.invoke(6, "default"); // another program's notification
    service.invoke(5, "other");
    QCOMPARE(open.size(), 0);
    service.invoke(5, "default");
    QCOMPARE(open.size(), 1);

    notifications.newMailWindowShown();
    QCOMPARE(service.closed, QList<uint>{5});
    // The id was forgotten when it was closed, so showing the window once more sends no second
    // request.
    notifications.newMailWindowShown();
    QCOMPARE(service.closed, QList<uint>{5});

    // A failure notification stays when the window is shown.
    notifications.checkEnded({failed("Alice", FailureReason::TimedOut)}, 0, {}, Both);
    service.answer(8);
    notifications.newMailWindowShown();
    QCOMPARE(service.closed, QList<uint>{5});
    // Even the right id with the default key opens nothing here, because the current notification
    // is about a failure.
    service.invoke(8, "default");
    QCOMPARE(open.size(), 1);

    // Shown before the service gave the id: closed as soon as it comes.
    notifications.checkEnded({ok("Alice", 1)}, 1, {{"Bob", "Re: Hi"}}, Both);
    notifications.newMailWindowShown();
    // The wish to close was remembered while no id was known, and the answer now turns it into a
    // close of 8.
    service.answer(8);
    QCOMPARE(service.closed, (QList<uint>{5, 8}));
}

void TestDesktopNotifications::onTheBus() {
    // The service gets its own named connection, so calls and signals really pass between two bus
    // clients instead of staying within the shared sessionBus() connection.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in");
    QVERIFY(serviceBus.isConnected());
    StandIn standIn;
    QVERIFY(serviceBus.registerObject("/org/freedesktop/Notifications", &standIn,
                                      QDBusConnection::ExportAllSlots));
    // Fails if someone else owns the name, so this needs a bus without a running desktop service.
    // The object is registered first and is ready once the name can be found.
    QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));

    DBusNotificationService service(QDBusConnection::sessionBus());
    DesktopNotifications notifications(service);
    QSignalSpy open(&notifications, &DesktopNotifications::openNewMailRequested);

    notifications.checkEnded({ok("Alice", 1)}, 1, {{"Ann", "<b>Hi</b>"}}, Both);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.currentId(), 42u, 10000);
    QCOMPARE(standIn.calls.size(), 1);
    const StandIn::Call& first = standIn.calls.at(0);
    QCOMPARE(first.appName, QString("ORLNTF"));
    QCOMPARE(first.replacesId, 0u);
    QCOMPARE(first.icon, QString("mail-unread"));
    QCOMPARE(first.summary, QString("You have 1 new E-mail !!"));
    QCOMPARE(first.body, QString("Ann: &lt;b&gt;Hi&lt;/b&gt;"));
    QCOMPARE(first.actions, (QStringList{"default", "View Message Header"}));
    QCOMPARE(first.hints.value("desktop-entry").toString(), QString("orlntf"));
    // By the notification standard, -1 leaves it to the service how long the notification stays
    // up.
    QCOMPARE(first.timeout, -1);

    // The service tells every program of a click; ours opens the list.
    QDBusMessage click = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                    "org.freedesktop.Notifications", "ActionInvoked");
    // The arguments must be an unsigned id and a string, the signature of ActionInvoked. A plain
    // 42 would be sent as a signed integer and not match.
    click << 42u << QString("default");
    QVERIFY(serviceBus.send(click));
    QTRY_COMPARE_WITH_TIMEOUT(open.size(), 1, 10000);

    notifications.checkEnded({failed("Alice", FailureReason::LoginNotAccepted)}, 0, {}, Both);
    QTRY_COMPARE_WITH_TIMEOUT(standIn.calls.size(), 2, 10000);
    QCOMPARE(standIn.calls.at(1).replacesId, 42u);
    QCOMPARE(standIn.calls.at(1).summary, QString("Error in checking Alice"));
    QCOMPARE(standIn.calls.at(1).icon, QString("dialog-error"));

    // The subject is now plain "Hi" and was "<b>Hi</b>" before, so this is a new message and does
    // cause a notification.
    notifications.checkEnded({ok("Alice", 3)}, 3, {{"Ann", "Hi"}}, Both);
    QTRY_COMPARE_WITH_TIMEOUT(standIn.calls.size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.currentId(), 42u, 10000);
    notifications.newMailWindowShown();
    QTRY_COMPARE_WITH_TIMEOUT(standIn.closes, QList<uint>{42}, 10000);

    // Gives the name back, because withoutTheService() runs next on the same bus and begins by
    // checking that nobody owns it.
    serviceBus.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("stand-in");
}

void TestDesktopNotifications::withoutTheService() {
    // Nothing owns the name on this bus: the call fails quietly and nothing waits.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"));
    DBusNotificationService service(QDBusConnection::sessionBus());
    DesktopNotifications notifications(service);
    bool answered = false;
    // The callback runs even when the call fails, and then gets 0, the same id that stands for a
    // notification that was not shown.
    service.notify({}, [&answered](uint id) {
        QCOMPARE(id, 0u);
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    // Neither does a program without a session bus.
    DBusNotificationService noBus(QDBusConnection(QString("none")));
    bool noBusAnswered = false;
    noBus.notify({}, [&noBusAnswered](uint id) { noBusAnswered = id == 0; });
    QTRY_VERIFY_WITH_TIMEOUT(noBusAnswered, 10000);
    // The same failure seen through DesktopNotifications: no id is kept, and showing the window
    // afterwards has nothing to close.
    notifications.checkEnded({ok("Alice", 1)}, 1, {{"Ann", "Hi"}}, Both);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.currentId(), 0u, 10000);
    notifications.newMailWindowShown();
}

// Makes a QCoreApplication, so the test needs no display, yet it still has the event loop that
// D-Bus replies and signals arrive through.
QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "test_desktopnotifications.moc"
