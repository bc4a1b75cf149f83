// SPDX-License-Identifier: MIT
#include "ConnectingHandlers.h"
#include "DialUpLink.h"
#include "FakeDialUpPlatform.h"
#include "Fakes.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using Steps = QList<QPair<int, int>>;

// A link over a fake platform with two entries, the beat under the test's control,
// and the main window's handlers bound to a fake dialog and pointer.
struct Rig {
    explicit Rig(QStringList entries = {"Mobile", "Office"}, bool present = true) {
        platform.Entries = entries;
        platform.Present = present;
        link = std::make_unique<DialUpLink>(platform, messages, timer);
        BindConnectingHandlers(*link, view, cursor);
        QObject::connect(link.get(), &DialUpLink::DialUpStatusChanged, link.get(),
                         [this](const QString& s) { statuses << s; });
        QObject::connect(link.get(), &DialUpLink::DialUpDisconnected, link.get(), [this] { ++disconnects; });
    }
    // Runs the action from within the dial's wait.
    void During(std::function<void()> action) { QTimer::singleShot(0, link.get(), std::move(action)); }
    // DialUpConnect, answering the failure's message ("" when it returned normally).
    QString Connect() {
        try {
            link->DialUpConnect();
        } catch (const DialUpError& e) {
            return "DialUpError: " + e.Message;
        } catch (const DialCanceled& e) {
            return "DialCanceled: " + e.Message;
        } catch (const DialTimedOut& e) {
            return "DialTimedOut: " + e.Message;
        }
        return {};
    }
    QStringList Calls(const QString& prefix) const { return platform.Calls.filter(prefix); }

    FakeDialUpPlatform platform;
    FakeMessages messages;
    FakeSecondTimer timer;
    FakeConnectingView view;
    FakeCursor cursor;
    std::unique_ptr<DialUpLink> link;
    QStringList statuses;
    int disconnects = 0;
};

class TestDialUpLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entries_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("expected");
        QStringList many;
        for (int i = 1; i <= 26; ++i)
            many << QString("Entry %1").arg(i);
        QTest::newRow("in the platform's order")
            << QStringList{"Zeta", "Alpha"} << 0 << true << QStringList{"Zeta", "Alpha"};
        QTest::newRow("twenty-five") << many.mid(0, 25) << 0 << true << many.mid(0, 25);
        QTest::newRow("twenty-six") << many << 0 << true << QStringList();
        QTest::newRow("platform error") << QStringList{"Mobile"} << 603 << true << QStringList();
        QTest::newRow("no dial-up networking") << QStringList{"Mobile"} << 0 << false << QStringList();
    }
    void entries() {
        QFETCH(QStringList, names);
        QFETCH(int, error);
        QFETCH(bool, present);
        QFETCH(QStringList, expected);
        FakeDialUpPlatform platform;
        platform.Entries = names;
        platform.EntriesError = error;
        platform.Present = present;
        FakeMessages messages;
        DialUpLink link(platform, messages);
        QCOMPARE(platform.Calls.count("ListEntries"), present ? 1 : 0); // read once at creation
        QCOMPARE(link.DialUpEntries(), expected);
        if (error != 0)
            QCOMPARE(link.LastError(), error);
    }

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
        QCOMPARE(DialUpLink::BuiltInStatusText(state), text);
    }

    void isConnected_data() {
        QTest::addColumn<QList<DialUpConnection>>("active");
        QTest::addColumn<QStringList>("withAddress");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("ipAsked");
        using C = QList<DialUpConnection>;
        QTest::newRow("chosen entry up")
            << C{{"h1", "Office"}, {"h2", "Mobile"}} << QStringList() << true << QStringList();
        QTest::newRow("other entry with an address")
            << C{{"h1", "Office"}, {"h2", "Lab"}} << QStringList{"h2"} << true
            << QStringList{"IpDetails(h1)", "IpDetails(h2)"};
        QTest::newRow("other entry without an address")
            << C{{"h1", "Office"}} << QStringList() << false << QStringList{"IpDetails(h1)"};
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
        rig.link->SetService("Mobile");
        rig.platform.Active = active;
        for (const QString& h : withAddress)
            rig.platform.Addresses.insert(h, true);
        QCOMPARE(rig.link->IsDialUpConnected(), expected);
        QCOMPARE(rig.Calls("IpDetails"), ipAsked);
    }

    void isConnectedErrors_data() {
        QTest::addColumn<bool>("inListing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("listing, platform text") << true << "The port is not open"
                                                << "The port is not open";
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
        rig.link->SetService("Mobile");
        rig.platform.Active = {{"h1", "Office"}};
        rig.platform.Texts.insert(42, text);
        if (inListing)
            rig.platform.ConnectionsError = 42;
        else
            rig.platform.IpErrors.insert("h1", 42);
        try {
            rig.link->IsDialUpConnected();
            QFAIL("no DialUpError");
        } catch (const DialUpError& e) {
            QCOMPARE(e.Message, message);
            QCOMPARE(e.Code, 42);
        }
    }

    void missingPlatform() {
        Rig rig({"Mobile"}, false);
        rig.link->SetService("Mobile"); // refused: no entries
        QCOMPARE(rig.messages.Errors.size(), 1);
        QVERIFY(!rig.link->IsDialUpConnected());
        QCOMPARE(rig.Connect(), QString());
        rig.link->DialUpHangUp();
        QVERIFY(rig.platform.Calls.isEmpty());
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
        rig.link->SetService("Mobile");
        if (dialledBefore) {
            rig.platform.Script = {{8192, 0}};
            QCOMPARE(rig.Connect(), QString());
            QVERIFY(rig.link->OwnConnection());
        }
        rig.platform.Active = {{"conn1", "Mobile"}};
        rig.platform.Addresses.insert("conn1", true);
        rig.platform.Calls.clear();
        QCOMPARE(rig.Connect(), QString());
        QVERIFY(rig.Calls("Dial").isEmpty());
        QVERIFY(!rig.link->OwnConnection());
        QVERIFY(rig.link->LinkUp());
        rig.link->DialUpHangUp();
        QVERIFY(rig.Calls("HangUp").isEmpty());
        QCOMPARE(rig.disconnects, 0);
        QVERIFY(!rig.link->LinkUp());
    }

    void emptyService() {
        Rig rig;
        QCOMPARE(rig.Connect(), QString());
        QVERIFY(rig.link->LinkUp());
        QVERIFY(!rig.link->OwnConnection());
        QCOMPARE(rig.platform.Calls, QStringList{"ListEntries"});
    }

    void successfulDial() {
        Rig rig;
        rig.link->SetService("Mobile");
        rig.platform.Script = {{0, 0}, {2, 0}, {5, 0}, {14, 0}, {21, 0}, {8192, 0}};
        QCOMPARE(rig.Connect(), QString());
        QCOMPARE(rig.statuses,
                 (QStringList{"Initializing...", "Dialing...", "Verifying user name and password",
                              "User name and password verified", "Logging on to Network",
                              "Successfully connected"}));
        QCOMPARE(rig.view.Status, "Successfully connected");
        QCOMPARE(rig.Calls("Dial"), QStringList{"Dial(Mobile)"});
        QVERIFY(rig.Calls("HangUp").isEmpty());
        QVERIFY(rig.link->OwnConnection());
        QVERIFY(rig.link->LinkUp());
        QCOMPARE(rig.timer.Interval, 1000);
        QVERIFY(!rig.timer.Running);

        // After the check: the hang-up shows in the hidden dialog.
        rig.link->DialUpHangUp();
        QCOMPARE(rig.Calls("HangUp"), QStringList{"HangUp(conn1)"});
        QCOMPARE(rig.disconnects, 1);
        QCOMPARE(rig.view.Status, "Disconnected!");
        QVERIFY(!rig.link->LinkUp());
        QVERIFY(rig.link->OwnConnection());
    }

    void platformStateText() {
        Rig rig;
        rig.link->SetService("Mobile");
        rig.platform.StateTexts = {{2, "Wählen..."}, {1, "Port offen"}};
        rig.platform.Script = {{1, 0}, {2, 0}, {8192, 0}};
        QCOMPARE(rig.Connect(), QString());
        // Only states with a built-in text are looked up on the platform.
        QCOMPARE(rig.statuses, (QStringList{"", "Wählen...", "Successfully connected"}));
    }

    void endedDuringDial_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("hang-up, as at exit") << "hangup";
    }
    void endedDuringDial() {
        QFETCH(QString, how);
        Rig rig;
        rig.link->SetService("Mobile");
        rig.platform.Script = {{0, 0}, {2, 0}};
        rig.cursor.SetBusy();
        rig.view.ShowInFront();
        rig.During([&] {
            QCOMPARE(rig.statuses.size(), 0); // the first turn of the wait
            if (how == "cancel")
                rig.link->DialUpCancel();
            else
                rig.link->DialUpHangUp();
        });
        QCOMPARE(rig.Connect(), "DialCanceled: Operation has been canceled");
        QCOMPARE(rig.Calls("HangUp"), QStringList{"HangUp(conn1)"});
        QCOMPARE(rig.disconnects, 1);
        QCOMPARE(rig.view.Status, "Disconnected!");
        QVERIFY(!rig.view.Visible);
        QVERIFY(!rig.cursor.Busy);
        QVERIFY(rig.link->OwnConnection());
        QVERIFY(!rig.link->LinkUp());
        // News of the attempt that was given up no longer reaches the dialog.
        rig.platform.Report(8192);
        QCOMPARE(rig.view.Status, "Disconnected!");
        QVERIFY(!rig.link->LinkUp());
    }

    void errorEvent_data() {
        QTest::addColumn<int>("dialError");
        QTest::addColumn<Steps>("script");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("failure");
        QTest::newRow("wrong password")
            << 0 << Steps{{0, 0}, {2, 0}, {5, 691}} << "Access was denied"
            << QStringList{"Initializing...", "Dialing...", "Verifying user name and password"}
            << "DialUpError: Access was denied";
        QTest::newRow("busy line, no platform text")
            << 0 << Steps{{0, 0}, {2, 676}} << "" << QStringList{"Initializing...", "Dialing..."}
            << "DialUpError: RAS error no 676";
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
        rig.link->SetService("Mobile");
        rig.platform.DialError = dialError;
        rig.platform.Script = script;
        rig.platform.Texts.insert(dialError ? dialError : script.last().second, text);
        rig.cursor.SetBusy();
        rig.view.ShowInFront();
        QCOMPARE(rig.Connect(), failure);
        QCOMPARE(rig.statuses, statuses);
        QCOMPARE(rig.Calls("HangUp").size(), 1);
        QCOMPARE(rig.disconnects, 1);
        QCOMPARE(rig.view.Status, "Disconnected!");
        QVERIFY(!rig.view.Visible);
        QVERIFY(!rig.cursor.Busy);
        QVERIFY(!rig.link->LinkUp());
    }

    void timeOut_data() {
        QTest::addColumn<int>("timeOut");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("failure");
        QTest::newRow("up in the last second") << 120 << 119 << "";
        QTest::newRow("120 seconds") << 120 << 120 << "DialTimedOut: Operation timed out";
        QTest::newRow("shorter time-out") << 5 << 5 << "DialTimedOut: Operation timed out";
    }
    void timeOut() {
        QFETCH(int, timeOut);
        QFETCH(int, seconds);
        QFETCH(QString, failure);
        Rig rig;
        rig.link->SetService("Mobile");
        rig.link->TimeOut = timeOut;
        rig.view.ShowInFront();
        rig.During([&] {
            rig.timer.Fire(seconds);
            if (seconds < timeOut)
                rig.platform.Report(8192);
        });
        QCOMPARE(rig.Connect(), failure);
        if (failure.isEmpty()) {
            QVERIFY(rig.link->LinkUp());
            QCOMPARE(rig.disconnects, 0);
        } else {
            // A timed-out attempt is hung up and its dialog closed.
            QCOMPARE(rig.Calls("HangUp"), QStringList{"HangUp(conn1)"});
            QCOMPARE(rig.disconnects, 1);
            QVERIFY(!rig.view.Visible);
        }
    }

    void hangUpTwice() {
        Rig rig;
        rig.link->SetService("Mobile");
        rig.platform.Script = {{8192, 0}};
        QCOMPARE(rig.Connect(), QString());
        rig.link->DialUpHangUp();
        rig.link->DialUpHangUp(); // at exit, after the check hung up
        QCOMPARE(rig.disconnects, 2);
        QCOMPARE(rig.Calls("HangUp"), (QStringList{"HangUp(conn1)", "HangUp()"}));
    }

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
        Rig rig({"Mobile", "Office"});
        rig.link->SetService("Mobile");
        if (linkUp) {
            rig.platform.Active = {{"h1", "Mobile"}};
            QCOMPARE(rig.Connect(), QString());
        }
        rig.platform.Entries = entries;
        if (QTest::currentDataTag() == QLatin1String("added since creation"))
            rig.platform.Entries << "Added";
        else
            rig.link->DialUpEntries(); // as the options dialog lists them
        rig.link->SetService(name);
        QCOMPARE(rig.link->Service(), service);
        QCOMPARE(rig.messages.Errors, errors);
    }
};

QTEST_GUILESS_MAIN(TestDialUpLink)
#include "test_dialuplink.moc"
