// SPDX-License-Identifier: MIT
// Whole checks over TLS against Debian's own servers, started here on loopback
// ports with configurations of their own: nginx terminating TLS in front of
// the simulated web-mail server, and squid asking for Basic credentials before
// it opens a CONNECT tunnel.
#include "check/AccountFetch.h"
#include "check/HttpClient.h"
#include "check/SecureHosts.h"
#include "tests/support/AccountCheck.h"
#include "tests/support/HttpRun.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SimLogin.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestFolder.h"
#include "tests/support/TlsListener.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Runs account checks and one bare HTTP request end to end over TLS, with the simulated web-mail
// server, nginx and squid as separate processes. The shared start-up makes the certificates,
// points the trust settings at them, then starts the simulator before nginx, whose configuration
// carries the simulator's port. A check's requests go to nginx, directly or in a squid tunnel, and
// on to the simulator, whose log shows what arrived. That log grows over the whole run, so the
// account tests note its size first and look past that point.
class LocalSecureHosts : public SecureHosts {
public:
    // The match is on the bare address: a host with its port, as nginxHost() returns it, would not
    // count as TLS-only.
    bool secureOnly(const QString& host) const override { return host == QLatin1String("127.0.0.1"); }
    void noteStrictTransport(const QString&, const QString&) override {}
};

// One account's check in a program folder of its own, with the web-mail
// server at the host given and that host named as TLS-only.
struct SecureAccountCheck {
    // The variable belongs to the whole process and stays set after this object is gone; init()
    // removes it before the next test or data row.
    explicit SecureAccountCheck(const QString& webmailHost) {
        qputenv("ORLNTF_WEBMAIL_HOST", webmailHost.toLatin1());
        check.secureHosts = &secure;
    }
    TestFolder folder;
    LocalSecureHosts secure;
    AccountSessions sessions;
    MailList list;
    // Declared last, so it is built after the members it works on and destroyed before them.
    AccountCheck check{sessions, list};
};

// Replaces what the file held; a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a log not yet written has size 0.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A server program run for the test's whole length; it is ready once its
// port takes connections.
class Service {
public:
    // Waits up to 10 seconds for the program to start, then up to 30 for its port. The state is
    // checked again after the wait, because the wait also ends when the program dies.
    bool start(const QString& program, const QStringList& args, quint16 listening) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, args);
        if (!m_process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor(
                   [this, listening] {
                       // A dead process ends the wait at once instead of using up the 30 seconds;
                       // the state check after the wait turns this into a failure.
                       if (m_process.state() != QProcess::Running)
                           return true;
                       QTcpSocket probe;
                       probe.connectToHost(QHostAddress::LocalHost, listening);
                       return probe.waitForConnected(200);
                   },
                   30000) &&
               m_process.state() == QProcess::Running;
    }
    // Hands over what was printed since the last call, error output included because the channels
    // are merged.
    QByteArray output() { return m_process.readAll(); }
    // Asks the program to end and kills it if it is still there after 10 seconds; the last wait
    // collects the killed process before QProcess is destroyed.
    ~Service() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

} // namespace

// Members are destroyed in reverse order, so squid and nginx stop before the simulator, and the
// temporary folder goes last, when no server has files open in it.
class TestTlsServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SimProcess> m_sim;
    Service m_nginx;
    Service m_squid;
    quint16 m_nginxPort = 0;
    quint16 m_squidPort = 0;

    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Needs the certificates and a running m_sim. The port is picked before nginx runs because the
    // configuration must name it. Staying in the foreground matters to Service: if nginx went into
    // the background, the process started here would exit and start() would report failure.
    bool startNginx() {
        m_nginxPort = closedPort();
        const QString dir = file("nginx");
        // Creates the nginx folder and its temp folder in one call; both must exist before nginx
        // opens its logs and temporary paths.
        if (!QDir().mkpath(dir + "/temp"))
            return false;
        // One process that stays in the foreground as whoever started it.
        const QString conf = QStringLiteral(R"(daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path %1/temp;
  proxy_temp_path %1/temp;
  fastcgi_temp_path %1/temp;
  uwsgi_temp_path %1/temp;
  scgi_temp_path %1/temp;
  server {
    listen 127.0.0.1:%2 ssl;
    ssl_certificate %3;
    ssl_certificate_key %4;
    location / {
      proxy_pass http://%5;
      proxy_http_version 1.0;
      proxy_buffering off;
    }
  }
}
)")
                                 .arg(dir, QString::number(m_nginxPort), file("certs/good.pem"),
                                      file("certs/good.key"), m_sim->hostPort());
        if (!writeFile(dir + "/nginx.conf", conf.toUtf8()))
            return false;
        // The error log is named on the command line too, so that messages from before the
        // configuration is read also land in the test's folder.
        return m_nginx.start("nginx", {"-e", dir + "/error.log", "-p", dir, "-c", dir + "/nginx.conf"},
                             m_nginxPort);
    }

    bool startSquid() {
        m_squidPort = closedPort();
        const QString dir = file("squid");
        if (!QDir().mkpath(dir))
            return false;
        // Arguments go to the program as a list, without a shell, so the space in the password
        // needs no quoting. The tests that pass the proxy must use this same pair.
        QProcess htpasswd;
        htpasswd.start("htpasswd", {"-b", "-c", "-m", dir + "/htpasswd", "pat", "p w"});
        if (!htpasswd.waitForFinished(10000) || htpasswd.exitCode() != 0)
            return false;
        // Both values are filled in by one arg() call, so a percent sign in the folder's path is
        // not taken for a placeholder. Squid takes the first http_access rule that matches: valid
        // credentials pass, the rest is denied.
        QString conf = QStringLiteral(R"(http_port 127.0.0.1:%2
visible_hostname orlntf-test
pid_filename %1/squid.pid
cache_log %1/cache.log
access_log %1/access.log
coredump_dir %1
cache deny all
cache_mem 8 MB
netdb_filename none
pinger_enable off
shutdown_lifetime 0 seconds
auth_param basic program /usr/lib/squid/basic_ncsa_auth %1/htpasswd
auth_param basic realm orlntf-test
acl authenticated proxy_auth REQUIRED
http_access allow authenticated
http_access deny all
)")
                           .arg(dir, QString::number(m_squidPort));
        // The temporary folder is open to its owner alone; the added execute bit lets other users
        // pass through to the squid folder without listing what lies beside it.
        if (::geteuid() == 0) {
            // Started as root, squid works as an unprivileged user: give it its
            // folder, and a way to it.
            if (!QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther))
                return false;
            const passwd* proxyUser = ::getpwnam("proxy");
            if (!proxyUser)
                return false;
            // Must be added before the file is written, which is why each branch writes the
            // configuration itself.
            conf += "cache_effective_user proxy\n";
            if (!writeFile(dir + "/squid.conf", conf.toUtf8()))
                return false;
            // Comes after the writing, since the files must exist to change owner. Owning the
            // folder lets squid create its logs and pid file there.
            for (const QString& path : {dir, dir + "/htpasswd", dir + "/squid.conf"})
                if (::chown(QFile::encodeName(path).constData(), proxyUser->pw_uid, proxyUser->pw_gid) != 0)
                    return false;
        } else if (!writeFile(dir + "/squid.conf", conf.toUtf8())) {
            return false;
        }
        // With -N squid stays in the foreground, as Service needs to watch and stop it.
        return m_squid.start("squid", {"-N", "-f", dir + "/squid.conf"}, m_squidPort);
    }

    QString nginxHost() const { return "127.0.0.1:" + QString::number(m_nginxPort); }
    QString squidHost() const { return "127.0.0.1:" + QString::number(m_squidPort); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start("bash", {QStringLiteral(ORLNTF_MAKE_TEST_CERTS), file("certs")});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        // OpenSSL looks up its default trusted certificates through these two variables; they are
        // set before the first TLS connection so that the test authority is accepted.
        qputenv("SSL_CERT_FILE", file("certs/ca.pem").toLocal8Bit());
        qputenv("SSL_CERT_DIR", file("certs/signing").toLocal8Bit());

        m_sim = std::make_unique<SimProcess>(SimProgram, TwoAccounts, file("sim.log"));
        QVERIFY(m_sim->ready());
        QVERIFY2(startNginx(), m_nginx.output().constData());
        QVERIFY2(startSquid(), m_squid.output().constData());
    }

    // Runs before each data row as well, so a folder remembered by the direct check cannot help
    // the one through the proxy.
    void init() {
        qunsetenv("ORLNTF_WEBMAIL_HOST");
        rememberedFolderPath().clear();
    }

    // The login and the inbox go over TLS to nginx, which hands them on to
    // the simulated web-mail server; through squid they go in its tunnel.
    void wholeCheckOverTls_data() {
        QTest::addColumn<bool>("throughProxy");
        QTest::newRow("direct") << false;
        QTest::newRow("through the proxy") << true;
    }
    void wholeCheckOverTls() {
        QFETCH(bool, throughProxy);
        SecureAccountCheck secureCheck(nginxHost());
        AccountCheck& check = secureCheck.check;
        const MailList& list = secureCheck.list;
        if (throughProxy) {
            check.proxy = squidHost();
            check.proxyUser = "pat";
            check.proxyPassword = "p w";
        }
        // The simulator serves all tests and its log only grows. With 900 bytes here and 1500
        // afterwards, mid(900) leaves the 600 bytes this check caused.
        const qsizetype logged = readFile(file("sim.log")).size();

        check.account("Alice", loginUrl("alice", "s3cret&+ x"));
        // Compared before the counts, so that a failed check shows its reason in the test output.
        QCOMPARE(check.result.failureText, QString());
        QCOMPARE(check.result.newCount, 2);
        QCOMPARE(check.result.verdict, InboxVerdict::NewMail);
        QCOMPARE(list.size(), 2);
        const QByteArray requests = readFile(file("sim.log")).mid(logged);
        QVERIFY2(requests.contains("GET /prog/login?user=alice&pass="), requests.constData());
        QVERIFY2(requests.contains("GET /main/folders/A1B2/inbox.htm HTTP/1.0\r\n"), requests.constData());
        // The result and the simulator's log look the same in both rows; squid's own log is what
        // proves that the tunnel was used.
        if (throughProxy) {
            const QByteArray log = readFile(file("squid/access.log"));
            QVERIFY2(log.contains("CONNECT " + nginxHost().toLatin1()), log.constData());
        }
    }

    // In the tunnel the origin gets exactly what a direct connection carries:
    // no absolute target and no proxy credentials.
    void tunnelCarriesTheDirectBytes() {
        // Readiness is asked before the move, which leaves this pointer null.
        auto listener = std::make_unique<TlsListener>(file("certs/good.pem"), file("certs/good.key"));
        QVERIFY(listener->ready());
        ScriptedServer origin(std::move(listener), QHostAddress(QHostAddress::LocalHost));
        // The reply gives no length, so its body runs until the connection closes.
        origin.add("HTTP/1.0 200 OK\r\n\r\nover the tunnel");
        HttpClient client;
        client.proxy = squidHost();
        client.proxyUsername = "pat";
        client.proxyPassword = "p w";
        client.url = "https://127.0.0.1:" + QString::number(origin.port()) + "/prog/login?user=a&pass=b";
        const Outcome out = run(client);
        QCOMPARE(out.error ? out.error->reason : QString(), QString());
        QCOMPARE(out.body, QByteArray("over the tunnel"));
        // Comparing the whole list also shows that exactly one request arrived. The Host line
        // carries no port although the URL has one.
        QCOMPARE(origin.requests, QList<QByteArray>{"GET /prog/login?user=a&pass=b HTTP/1.0\r\n" +
                                                    AcceptLine + AgentLine + "Host: 127.0.0.1\r\n\r\n"});
    }

    // Wrong credentials: squid refuses the tunnel, the account fails with the
    // proxy's reason, and nothing reaches the web-mail server.
    void proxyRefusesTheTunnel() {
        SecureAccountCheck secureCheck(nginxHost());
        AccountCheck& check = secureCheck.check;
        const MailList& list = secureCheck.list;
        check.proxy = squidHost();
        check.proxyUser = "pat";
        // The user exists in squid's password file, so the refusal comes from the password alone.
        check.proxyPassword = "wrong";
        const qsizetype logged = readFile(file("sim.log")).size();

        check.account("Alice", loginUrl("alice", "s3cret&+ x"));
        QCOMPARE(check.result.failure, FailureReason::ProxyRefused);
        QCOMPARE(check.result.failureText, QString("407 Proxy Authentication Required"));
        QCOMPARE(list.size(), 0);
        // An unchanged size means that not even a login request got through.
        QCOMPARE(readFile(file("sim.log")).size(), logged);
    }
};

QTEST_GUILESS_MAIN(TestTlsServices)
#include "test_tlsservices.moc"
