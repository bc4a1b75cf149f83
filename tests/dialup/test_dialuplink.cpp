// SPDX-License-Identifier: MIT
#include "dialup/ConnectingHandlers.h"
#include "dialup/DialUpLink.h"
#include "tests/support/FakeDialUpPlatform.h"
#include "tests/support/Fakes.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using Steps = QList<QPair<int, int>>;

// A link over a fake platform with two entries, the beat under the test's control,
// and the connecting handlers bound to a fake dialog and pointer.
struct Rig {
    // The entries and the presence flag are set before the link is made, because the link reads
    // the platform's entries once while it is constructed. A later change to platform.entries
    // shows only when the link asks the platform again.
    explicit Rig(QStringList entries = {"Mobile", "Office"}, bool present = true) {
        platform.entries = entries;
        platform.present = present;
        link = std::make_unique<DialUpLink>(platform, messages, timer);
        bindConnectingHandlers(*link, view, cursor);
        // The link is the context object, so the recording ends together with the link. An empty
        // text is recorded too, which lets the tests check the exact number and order of the
        // statuses.
        QObject::connect(link.get(), &DialUpLink::dialUpStatusChanged, link.get(),
                         [this](const QString& s) { statuses << s; });
        QObject::connect(link.get(), &DialUpLink::dialUpDisconnected, link.get(), [this] { ++disconnects; });
    }
    // Runs the action from within the dial's wait.
    void during(std::function<void()> action) { QTimer::singleShot(0, link.get(), std::move(action)); }
    // dialUpConnect, answering the failure's message ("" when it returned normally).
    QString connect() {
        // The prefix puts the exception's type into the answer, so one string comparison checks
        // both type and message. An exception of another type passes through to the caller.
        try {
            link->dialUpConnect();
        } catch (const DialUpError& e) {
            return "DialUpError: " + e.message;
        } catch (const DialCanceled& e) {
            return "DialCanceled: " + e.message;
        } catch (const DialTimedOut& e) {
            return "DialTimedOut: " + e.message;
        }
        // A null QString compares equal to an empty one, so a normal return matches both QString()
        // and "" in the tests.
        return {};
    }
    // filter() keeps the recorded calls that contain the text anywhere, in the order they were
    // made. "HangUp" therefore finds both "HangUp(conn1)" and "HangUp()".
    QStringList calls(const QString& prefix) const { return platform.calls.filter(prefix); }

    // The fakes are declared before the link because members are destroyed in reverse order: the
    // link, which was given the platform, messages and timer, has to go first.
    FakeDialUpPlatform platform;
    FakeMessages messages;
    FakeStepTimer timer;
    FakeConnectingView view;
    FakeCursor cursor;
    // A pointer, since the link can be built only after the constructor's body has filled the
    // platform.
    std::unique_ptr<DialUpLink> link;
    QStringList statuses;
    int disconnects = 0;
};

// Qt Test runs a slot once per row of the _data slot with the same name, and QFETCH picks the
// row's columns by name and type. The tests build their link and fakes as locals, so nothing
// carries over from one row to the next.
class TestDialUpLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entries_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("expected");
        // Holds "Entry 1" to "Entry 26"; mid(0, 25) below yields "Entry 1" to "Entry 25", the
        // longest list that is still accepted.
        QStringList many;
        for (int i = 1; i <= 26; ++i)
            many << QString("Entry %1").arg(i);
        QTest::newRow("in the platform's order")
            << QStringList{"Zeta", "Alpha"} << 0 << true << QStringList{"Zeta", "Alpha"};
        QTest::newRow("twenty-five") << many.mid(0, 25) << 0 << true << many.mid(0, 25);
        // One entry too many empties the whole list; it is not cut down to the first twenty-five.
        QTest::newRow("twenty-six") << many << 0 << true << QStringList();
        // The platform does hold a name here, so the empty result comes from the error code alone.
        QTest::newRow("platform error") << QStringList{"Mobile"} << 603 << true << QStringList();
        QTest::newRow("no dial-up networking") << QStringList{"Mobile"} << 0 << false << QStringList();
    }
    void entries() {
        QFETCH(QStringList, names);
        QFETCH(int, error);
        QFETCH(bool, present);
        QFETCH(QStringList, expected);
        // Built without Rig, because entriesError has to be set before the link's constructor
        // reads the entries and Rig has no parameter for it.
        FakeDialUpPlatform platform;
        platform.entries = names;
        platform.entriesError = error;
        platform.present = present;
        FakeMessages messages;
        DialUpLink link(platform, messages);
        // Has to stand before dialUpEntries(), which may ask the platform again and raise the
        // count. When dial-up networking is absent, not even the first read takes place.
        QCOMPARE(platform.calls.count("ListEntries"), present ? 1 : 0); // read once at creation
        QCOMPARE(link.dialUpEntries(), expected);
        if (error != 0)
            QCOMPARE(link.lastError(), error);
    }

    // The rows use the raw state numbers. States 2, 3 and 4 share one text, as do 5 and 19, while
    // 1 and 18 have no built-in text and must give an empty string.
    void statusTexts_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("opening the port") << 0 << "Initializing...";
        QTest::newRow("connecting the device") << 2 << "Dialing...";
        QTest::newRow("device connected") << 3 << "Dialing...";
        QTest::newRow("all devices connected") << 4 << "Dialing...";
        QTest::newRow("authenticating") << 5 << "Verifying user name and password";
        QTest::newRow("starting authentication") << 19 << "Verifying user name and password";
        QTest::newRow("authenticated") << 14 << "User name and password verified";
        QTest::newRow("logging on") << 21 << "Logging on to Network";
        QTest::newRow("connected") << 8192 << "Successfully connected";
        QTest::newRow("port opened") << 1 << "";
        QTest::newRow("projected") << 18 << "";
    }
    void statusTexts() {
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(DialUpLink::builtInStatusText(static_cast<DialStep>(state)), text);
    }

    // The ipAsked column lists the expected address lookups in order, so a row checks not just the
    // answer but also how many connections were asked before it was found.
    void isConnected_data() {
        QTest::addColumn<QList<DialUpConnection>>("active");
        QTest::addColumn<QStringList>("withAddress");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("ipAsked");
        using C = QList<DialUpConnection>;
        // The match stands second in the listing, yet no address is looked up: the names of both
        // connections are checked before the first IpDetails call would be made.
        QTest::newRow("chosen entry up")
            << C{{"h1", "Office"}, {"h2", "Mobile"}} << QStringList() << true << QStringList();
        // Without a name match, a connection with an address counts as connected. h1 is asked
        // first and has none, so h2 is asked as well and settles the answer.
        QTest::newRow("other entry with an address")
            << C{{"h1", "Office"}, {"h2", "Lab"}} << QStringList{"h2"} << true
            << QStringList{"IpDetails(h1)", "IpDetails(h2)"};
        QTest::newRow("other entry without an address")
            << C{{"h1", "Office"}} << QStringList() << false << QStringList{"IpDetails(h1)"};
        // The comparison is case-sensitive: "mobile" is not the chosen "Mobile", so the answer
        // falls to the address of h1, which has none.
        QTest::newRow("name differs in case")
            << C{{"h1", "mobile"}} << QStringList() << false << QStringList{"IpDetails(h1)"};
        QTest::newRow("nothing up") << C{} << QStringList() << false << QStringList();
    }
    void isConnected() {
        QFETCH(QList<DialUpConnection>, active);
        QFETCH(QStringList, withAddress);
        QFETCH(bool, expected);
        QFETCH(QStringList, ipAsked);
        Rig rig;
        rig.link->setService("Mobile");
        rig.platform.active = active;
        for (const QString& h : withAddress)
            rig.platform.addresses.insert(h, true);
        QCOMPARE(rig.link->isDialUpConnected(), expected);
        QCOMPARE(rig.calls("IpDetails"), ipAsked);
    }

    void isConnectedErrors_data() {
        QTest::addColumn<bool>("inListing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("listing, platform text") << true << "The port is not open"
                                                << "The port is not open";
        // An empty platform text makes the link build the message from the error code.
        QTest::newRow("listing, no text") << true << ""
                                          << "RAS error no 42";
        QTest::newRow("IP details") << false << "No such connection"
                                    << "No such connection";
    }
    void isConnectedErrors() {
        QFETCH(bool, inListing);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Rig rig;
        rig.link->setService("Mobile");
        // "Office" is not the chosen service. With "Mobile" here the name alone would give the
        // answer, and the failing IpDetails call would not be reached.
        rig.platform.active = {{"h1", "Office"}};
        rig.platform.texts.insert(42, text);
        if (inListing)
            rig.platform.connectionsError = 42;
        else
            rig.platform.ipErrors.insert("h1", 42);
        // A normal return runs into QFAIL, so a swallowed platform error cannot pass for "not
        // connected".
        try {
            rig.link->isDialUpConnected();
            QFAIL("no DialUpError");
        } catch (const DialUpError& e) {
            QCOMPARE(e.message, message);
            QCOMPARE(e.code, 42);
        }
    }

    void missingPlatform() {
        Rig rig({"Mobile"}, false);
        rig.link->setService("Mobile"); // refused: no entries
        QCOMPARE(rig.messages.errors.size(), 1);
        QVERIFY(!rig.link->isDialUpConnected());
        // Dialling without dial-up networking returns normally instead of throwing, so a caller
        // goes on as if no dial were needed.
        QCOMPARE(rig.connect(), QString());
        rig.link->dialUpHangUp();
        // Covers the link's creation as well: with the platform absent, even ListEntries is not
        // called.
        QVERIFY(rig.platform.calls.isEmpty());
        QCOMPARE(rig.disconnects, 0);
    }

    void alreadyUp_data() {
        QTest::addColumn<bool>("dialledBefore");
        QTest::newRow("found up") << false;
        QTest::newRow("dialled by an earlier check, not hung up") << true;
    }
    void alreadyUp() {
        QFETCH(bool, dialledBefore);
        Rig rig;
        rig.link->setService("Mobile");
        if (dialledBefore) {
            // The pairs are a state and an error code. One step with state 8192 and error 0 is
            // enough to complete a dial.
            rig.platform.script = {{8192, 0}};
            QCOMPARE(rig.connect(), QString());
            QVERIFY(rig.link->ownConnection());
        }
        // "conn1" is also the handle that a dial on the fake platform gets, so in the second row
        // the link finds the very connection it dialled itself.
        rig.platform.active = {{"conn1", "Mobile"}};
        rig.platform.addresses.insert("conn1", true);
        // Drops the calls of the earlier dial, so that the check for "Dial" sees only what the
        // second connect does.
        rig.platform.calls.clear();
        QCOMPARE(rig.connect(), QString());
        QVERIFY(rig.calls("Dial").isEmpty());
        // Finding the entry up takes ownership away, even when this link dialled it before. This
        // goes with the hang-up below leaving the connection alone.
        QVERIFY(!rig.link->ownConnection());
        QVERIFY(rig.link->linkUp());
        rig.link->dialUpHangUp();
        QVERIFY(rig.calls("HangUp").isEmpty());
        QCOMPARE(rig.disconnects, 0);
        // The link forgets that it is up although the platform was not told to hang up and no
        // disconnect was signalled.
        QVERIFY(!rig.link->linkUp());
    }

    // With no service chosen there is nothing to dial: the link counts as up without owning a
    // connection, and the single platform call is the listing made at creation.
    void emptyService() {
        Rig rig;
        QCOMPARE(rig.connect(), QString());
        QVERIFY(rig.link->linkUp());
        QVERIFY(!rig.link->ownConnection());
        QCOMPARE(rig.platform.calls, QStringList{"ListEntries"});
    }

    void successfulDial() {
        Rig rig;
        rig.link->setService("Mobile");
        rig.platform.script = {{0, 0}, {2, 0}, {5, 0}, {14, 0}, {21, 0}, {8192, 0}};
        QCOMPARE(rig.connect(), QString());
        // One status per scripted step, in the same order; the six steps give six texts.
        QCOMPARE(rig.statuses,
                 (QStringList{"Initializing...", "Dialing...", "Verifying user name and password",
                              "User name and password verified", "Logging on to Network",
                              "Successfully connected"}));
        QCOMPARE(rig.view.status, "Successfully connected");
        QCOMPARE(rig.calls("Dial"), QStringList{"Dial(Mobile)"});
        QVERIFY(rig.calls("HangUp").isEmpty());
        QVERIFY(rig.link->ownConnection());
        QVERIFY(rig.link->linkUp());
        // The beat is one second, which is why the time-out tests can count a fired beat as a
        // second. It must have stopped once the dial is over.
        QCOMPARE(rig.timer.interval, 1000);
        QVERIFY(!rig.timer.running);

        // After the check: the hang-up shows in the hidden dialog.
        rig.link->dialUpHangUp();
        QCOMPARE(rig.calls("HangUp"), QStringList{"HangUp(conn1)"});
        QCOMPARE(rig.disconnects, 1);
        QCOMPARE(rig.view.status, "Disconnected!");
        QVERIFY(!rig.link->linkUp());
        // Ownership outlives the hang-up; only linkUp() is reset. Code that asks whether a
        // connection is up must not rely on ownConnection().
        QVERIFY(rig.link->ownConnection());
    }

    void platformStateText() {
        Rig rig;
        rig.link->setService("Mobile");
        // The platform offers texts for states 2 and 1 but not for 8192, so the row of steps below
        // shows a replaced text, an empty one and the built-in fallback.
        rig.platform.stateTexts = {{2, "Wählen..."}, {1, "Port offen"}};
        rig.platform.script = {{1, 0}, {2, 0}, {8192, 0}};
        QCOMPARE(rig.connect(), QString());
        // Only states with a built-in text are looked up on the platform.
        QCOMPARE(rig.statuses, (QStringList{"", "Wählen...", "Successfully connected"}));
    }

    // A cancel, a hang-up or the time-out, in the wait for the dial's progress or
    // in the platform's own wait for its start of the dial: the attempt the
    // platform answers is hung up all the same.
    void endedDuringDial_data() {
        // The column inPlatformCall tells whether the end comes from inside the platform's dial
        // call, before its handle is known, or from the event loop while the link waits for
        // progress.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("inPlatformCall");
        QTest::addColumn<QString>("outcome");
        const QString canceled = "DialCanceled: Operation has been canceled";
        QTest::newRow("Cancel") << "cancel" << false << canceled;
        QTest::newRow("hang-up, as at exit") << "hangup" << false << canceled;
        QTest::newRow("Cancel while the platform starts the dial") << "cancel" << true << canceled;
        QTest::newRow("hang-up while the platform starts the dial") << "hangup" << true << canceled;
        QTest::newRow("time-out while the platform starts the dial")
            << "timeout" << true << "DialTimedOut: Operation timed out";
    }
    void endedDuringDial() {
        QFETCH(QString, how);
        QFETCH(bool, inPlatformCall);
        QFETCH(QString, outcome);
        Rig rig;
        rig.link->setService("Mobile");
        // One beat is then enough to reach the time-out, so a single timer.fire() ends the dial.
        rig.link->timeOut = 1;
        // The script stops short of state 8192, so the dial cannot succeed by itself before the
        // end arrives.
        rig.platform.script = {{0, 0}, {2, 0}};
        // Busy cursor and visible dialog are set up first, so that the checks after the dial prove
        // that both were reset.
        rig.cursor.setBusy();
        rig.view.showInFront();
        const auto end = [&] {
            QCOMPARE(rig.statuses.size(), 0); // before any progress
            if (how == "cancel")
                rig.link->dialUpCancel();
            else if (how == "hangup")
                rig.link->dialUpHangUp();
            else
                rig.timer.fire();
        };
        if (inPlatformCall)
            rig.platform.duringDial = end;
        else
            rig.during(end);
        QCOMPARE(rig.connect(), outcome);
        if (inPlatformCall) // the platform was told to end its wait
            QVERIFY(rig.platform.calls.contains("CancelCalls"));
        // A hang-up during the platform call comes too early to name a connection and is recorded
        // as "HangUp()". Leaving it out, conn1 must be hung up exactly once in every row.
        QStringList hangUps = rig.calls("HangUp");
        hangUps.removeAll("HangUp()"); // the one that came before the handle was known
        QCOMPARE(hangUps, QStringList{"HangUp(conn1)"});
        // Just a lower bound, since a hang-up without a handle signals a disconnect too, as
        // hangUpTwice shows.
        QVERIFY(rig.disconnects >= 1);
        QCOMPARE(rig.view.status, "Disconnected!");
        QVERIFY(!rig.view.visible);
        QVERIFY(!rig.cursor.busy);
        QVERIFY(rig.link->ownConnection());
        QVERIFY(!rig.link->linkUp());
        // News of the attempt that was given up no longer reaches the dialog.
        rig.platform.report(8192);
        QCOMPARE(rig.view.status, "Disconnected!");
        QVERIFY(!rig.link->linkUp());
    }

    void errorEvent_data() {
        QTest::addColumn<int>("dialError");
        QTest::addColumn<Steps>("script");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("failure");
        // The failing step still reports its status before the error ends the dial, so state 5
        // with error 691 yields the third text.
        QTest::newRow("wrong password")
            << 0 << Steps{{0, 0}, {2, 0}, {5, 691}} << "Access was denied"
            << QStringList{"Initializing...", "Dialing...", "Verifying user name and password"}
            << "DialUpError: Access was denied";
        QTest::newRow("busy line, no platform text")
            << 0 << Steps{{0, 0}, {2, 676}} << "" << QStringList{"Initializing...", "Dialing..."}
            << "DialUpError: RAS error no 676";
        // A dial that cannot start has no steps, and so no statuses; the error code comes from the
        // dial call itself.
        QTest::newRow("start fails") << 633 << Steps{} << "The port is in use" << QStringList()
                                     << "DialUpError: The port is in use";
    }
    void errorEvent() {
        QFETCH(int, dialError);
        QFETCH(Steps, script);
        QFETCH(QString, text);
        QFETCH(QStringList, statuses);
        QFETCH(QString, failure);
        Rig rig;
        rig.link->setService("Mobile");
        rig.platform.dialError = dialError;
        rig.platform.script = script;
        // The text is stored under the code that the row will raise, 633 for the failed start and
        // 691 for the wrong password. An empty script comes only with a dialError, so last() is
        // not called on an empty list.
        rig.platform.texts.insert(dialError ? dialError : script.last().second, text);
        rig.cursor.setBusy();
        rig.view.showInFront();
        QCOMPARE(rig.connect(), failure);
        QCOMPARE(rig.statuses, statuses);
        // One hang-up is expected even when the start of the dial failed.
        QCOMPARE(rig.calls("HangUp").size(), 1);
        QCOMPARE(rig.disconnects, 1);
        QCOMPARE(rig.view.status, "Disconnected!");
        QVERIFY(!rig.view.visible);
        QVERIFY(!rig.cursor.busy);
        QVERIFY(!rig.link->linkUp());
    }

    void timeOut_data() {
        QTest::addColumn<int>("timeOut");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("failure");
        // After 119 beats of 120 the attempt is still alive, so the report of state 8192 counts as
        // success.
        QTest::newRow("up in the last second") << 120 << 119 << "";
        QTest::newRow("120 seconds") << 120 << 120 << "DialTimedOut: Operation timed out";
        QTest::newRow("shorter time-out") << 5 << 5 << "DialTimedOut: Operation timed out";
    }
    void timeOut() {
        QFETCH(int, timeOut);
        QFETCH(int, seconds);
        QFETCH(QString, failure);
        Rig rig;
        rig.link->setService("Mobile");
        rig.link->timeOut = timeOut;
        rig.view.showInFront();
        // The action captures this function's locals by reference. That works because it runs
        // inside connect(), while they still exist.
        rig.during([&] {
            rig.timer.fire(seconds);
            // With 119 of 120 seconds the connection is reported; with 120 of 120 or 5 of 5
            // nothing is reported and the time-out decides.
            if (seconds < timeOut)
                rig.platform.report(8192);
        });
        QCOMPARE(rig.connect(), failure);
        if (failure.isEmpty()) {
            QVERIFY(rig.link->linkUp());
            QCOMPARE(rig.disconnects, 0);
        } else {
            // A timed-out attempt is hung up and its dialog closed.
            QCOMPARE(rig.calls("HangUp"), QStringList{"HangUp(conn1)"});
            QCOMPARE(rig.disconnects, 1);
            QVERIFY(!rig.view.visible);
        }
    }

    void hangUpTwice() {
        Rig rig;
        rig.link->setService("Mobile");
        rig.platform.script = {{8192, 0}};
        QCOMPARE(rig.connect(), QString());
        rig.link->dialUpHangUp();
        rig.link->dialUpHangUp(); // at exit, after the check hung up
        QCOMPARE(rig.disconnects, 2);
        // The first hang-up uses up the handle, so the second reaches the platform with an empty
        // one, yet it signals a disconnect again.
        QCOMPARE(rig.calls("HangUp"), (QStringList{"HangUp(conn1)", "HangUp()"}));
    }

    // The service column is the name left afterwards. A refusal for missing entries or a link that
    // is up keeps "Mobile", whereas an unknown name clears it.
    void setService_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("linkUp");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QStringList>("errors");
        const QStringList both{"Mobile", "Office"};
        QTest::newRow("known entry") << both << false << "Office"
                                     << "Office" << QStringList();
        QTest::newRow("empty name") << both << false << ""
                                    << "" << QStringList();
        // Clearing the name is allowed while the link is up; only a change to another entry is
        // refused.
        QTest::newRow("empty name while up") << both << true << ""
                                             << "" << QStringList();
        QTest::newRow("no entries") << QStringList() << false << "Office"
                                    << "Mobile"
                                    << QStringList{
                                           "TagRas component was unable to detect\nRAS on your system."};
        QTest::newRow("link up") << both << true << "Office"
                                 << "Mobile"
                                 << QStringList{
                                        "This property can be set only before\nestablishing the connection"};
        QTest::newRow("unknown name") << both << false << "Lab"
                                      << "" << QStringList{"Invalid service name"};
        QTest::newRow("added since creation") << both << false << "Added"
                                              << "Added" << QStringList();
    }
    void setService() {
        QFETCH(QStringList, entries);
        QFETCH(bool, linkUp);
        QFETCH(QString, name);
        QFETCH(QString, service);
        QFETCH(QStringList, errors);
        // Starts with both entries in each row, because "Mobile" must be accepted first. The row's
        // own entries replace them further down.
        Rig rig({"Mobile", "Office"});
        rig.link->setService("Mobile");
        // The entry is already active, so connect() marks the link as up without dialling.
        if (linkUp) {
            rig.platform.active = {{"h1", "Mobile"}};
            QCOMPARE(rig.connect(), QString());
        }
        rig.platform.entries = entries;
        // This row skips the new listing on purpose: setService() itself has to find an entry that
        // the link has not seen yet.
        if (QTest::currentDataTag() == QLatin1String("added since creation"))
            rig.platform.entries << "Added";
        else
            rig.link->dialUpEntries(); // as the options dialog lists them
        rig.link->setService(name);
        QCOMPARE(rig.link->service(), service);
        QCOMPARE(rig.messages.errors, errors);
    }
};

// Runs the tests under a QCoreApplication, which gives the dial's wait an event loop without
// needing a display. The moc file is included below because the Q_OBJECT class lives in a source
// file.
QTEST_GUILESS_MAIN(TestDialUpLink)
#include "test_dialuplink.moc"
