// The Connected Apps tab: the webhook test against a loopback HTTP server (status texts, the
// token header, the exact body, redirects not followed), secrets kept out of the settings file
// (in a 0600 key file, and in gnome-keyring on the private session bus), and a Secret Service
// that refuses or never answers.

#include "Platform/SecretStore.h"
#include "Heartbeat.h"
#include "UI/Settings/IntegrationsSettingsTab.h"
#include "UI/Settings/WebhookTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "Platform/BusPeer.h"
#include "PrivateKeyring.h"
#include "StdoutCapture.h"
#include "SettingsWorld.h"

namespace {
/// Answers every request with `status` (and `location` for a redirect) and keeps what came.
class HookServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; ///< lower-case names
        QByteArray body;
    };
    int status = 204;
    QByteArray location;
    QList<Request> requests;

    HookServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    Request r;
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    const QList<QByteArray> requestLine = lines.first().split(' ');
                    r.method = requestLine.first();
                    r.path = requestLine.value(1);
                    for (const QByteArray& line : lines.mid(1)) {
                        const int colon = line.indexOf(':');
                        if (colon > 0)
                            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
                    }
                    const int length = r.headers.value("content-length", "0").toInt();
                    if (buffer->size() < end + 4 + length)
                        return;
                    r.body = buffer->mid(end + 4, length);
                    requests << r;
                    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n";
                    if (!location.isEmpty())
                        answer += "Location: " + location + "\r\n";
                    s->write(answer + "\r\n");
                    s->disconnectFromHost();
                    delete buffer;
                });
            }
        });
    }
    QString url(const QString& path = "/hook") const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path); }
    QTcpServer server;
};

/// A field's status line (the webhook's fields are hidden as a whole while webhooks are off).
QString statusOf(const IntegrationsSettingsTab& tab, const char* key)
{
    const auto* label = tab.findChild<QLabel*>(QString::fromLatin1(key) + ":status");
    return label && !label->isHidden() ? label->text() : QString();
}

QString runTest(IntegrationsSettingsTab& tab)
{
    tab.testConnection();
    const QString started = tab.webhookTestResult().value_or(QString());
    if (started == "Invalid URL")
        return started;
    EXPECT_EQ(started, "Testing...");
    EXPECT_TRUE(TestSupport::waitFor([&] { return tab.webhookTestResult() != QStringLiteral("Testing..."); }, std::chrono::seconds(20)));
    return tab.webhookTestResult().value_or(QString());
}
}

TEST(WebhookTest, StatusTextsTokenHeaderAndExactBody)
{
    HookServer server;
    SettingsWorld w;
    SettingsStore& s = w.world.store();
    IntegrationsSettingsTab tab(w.context());

    EXPECT_EQ(runTest(tab), "Invalid URL");
    for (const char* bad : {"file:///etc/passwd", "not a url", "ftp://127.0.0.1/x"}) {
        s.setString("webhookURL", bad);
        EXPECT_EQ(runTest(tab), "Invalid URL") << bad;
    }
    EXPECT_TRUE(server.requests.isEmpty());

    s.setString("webhookURL", server.url());
    EXPECT_EQ(runTest(tab), "Success (204)");
    ASSERT_EQ(server.requests.size(), 1);
    const HookServer::Request& first = server.requests.first();
    EXPECT_EQ(first.method, "POST");
    EXPECT_FALSE(first.headers.contains("authorization"));
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(first.body).object();
    EXPECT_EQ(body.keys(), QStringList({"test", "timestamp", "title", "transcript"}));
    EXPECT_EQ(body.value("title").toString(), "Quorvel Test");
    EXPECT_EQ(body.value("transcript").toString(), "This is a test webhook from Quorvel.");
    EXPECT_TRUE(body.value("test").isBool() && body.value("test").toBool());
    EXPECT_EQ(body.value("timestamp").toString(), "2026-01-01T12:00:00Z");
    EXPECT_FALSE(first.body.contains('\n'));

    ASSERT_TRUE(SecretStore::shared().setSecret(IntegrationsSettingsTab::kWebhookTokenKey, "s3cret-token"));
    server.status = 401;
    EXPECT_EQ(runTest(tab), "Failed: HTTP 401");
    EXPECT_EQ(server.requests.last().headers.value("authorization"), "Bearer s3cret-token");
}

TEST(WebhookTest, ARedirectIsNotFollowedSoTheTokenStaysWithTheTypedHost)
{
    HookServer server;
    HookServer other;
    SettingsWorld w;
    w.world.store().setString("webhookURL", server.url());
    ASSERT_TRUE(SecretStore::shared().setSecret(IntegrationsSettingsTab::kWebhookTokenKey, "s3cret-token"));
    server.status = 307;
    server.location = other.url().toUtf8();
    IntegrationsSettingsTab tab(w.context());
    EXPECT_EQ(runTest(tab), "Failed: HTTP 307");
    // A test sent to the other host afterwards is the first request it sees: a followed redirect
    // would have reached it before.
    w.world.store().setString("webhookURL", other.url("/after"));
    EXPECT_EQ(runTest(tab), "Success (204)");
    EXPECT_EQ(server.requests.size(), 1);
    ASSERT_EQ(other.requests.size(), 1);
    EXPECT_EQ(other.requests.first().path, "/after");
}

TEST(WebhookTest, AnUnreachableEndpointFailsWithTheSystemsText)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    SettingsWorld w;
    w.world.store().setString("webhookURL", QStringLiteral("http://127.0.0.1:%1/hook").arg(port));
    IntegrationsSettingsTab tab(w.context());
    const QString result = runTest(tab);
    EXPECT_TRUE(result.startsWith("Failed: ")) << result.toStdString();
    EXPECT_FALSE(result.startsWith("Failed: HTTP")) << result.toStdString();
}

TEST(ConnectedApps, SecretsStayOutOfTheSettingsFileAndComeBackAfterARestart)
{
    const QString settingsPath = TestSupport::homeFolder() + "/settings-under-test.json";
    const QString keyFile = TestSupport::homeFolder() + "/keys/secrets.json";
    {
        SettingsWorld w;
        SharedRegistry::install(std::make_unique<SecretStore>(nullptr, SecretStore::privateFile(keyFile)));
        SettingsStore file(settingsPath);
        auto context = w.context();
        SettingsContext c{context.state, file, context.hotkeys, context.permissions, context.clock, {}, {}, {}, {}, &w.text, {}};
        IntegrationsSettingsTab tab(c);
        auto* token = tab.findChild<QLineEdit*>(IntegrationsSettingsTab::kWebhookTokenKey);
        auto* notion = tab.findChild<QLineEdit*>(IntegrationsSettingsTab::kNotionKey);
        ASSERT_TRUE(token && notion);
        EXPECT_EQ(token->echoMode(), QLineEdit::Password);
        token->setText("tok-123");
        emit token->textEdited("tok-123");
        notion->setText("secret_notion_456");
        emit notion->textEdited("secret_notion_456");
        EXPECT_EQ(statusOf(tab, IntegrationsSettingsTab::kNotionKey), "Saving...");
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey).isEmpty() && statusOf(tab, IntegrationsSettingsTab::kNotionKey).isEmpty();
        }));
        file.setString("webhookURL", "https://example.invalid/hook");
        EXPECT_TRUE(file.save());
    }
    QFile settings(settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_FALSE(text.contains("tok-123"));
    EXPECT_FALSE(text.contains("secret_notion_456"));
    EXPECT_EQ(int(QFile::permissions(keyFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)),
              0);
    // A new store on the same file (the app started again) shows them again.
    SettingsWorld again;
    SharedRegistry::install(std::make_unique<SecretStore>(nullptr, SecretStore::privateFile(keyFile)));
    IntegrationsSettingsTab tab(again.context());
    EXPECT_TRUE(TestSupport::waitFor([&] { return tab.findChild<QLineEdit*>(IntegrationsSettingsTab::kNotionKey)->text() == "secret_notion_456"; }));
    EXPECT_EQ(tab.findChild<QLineEdit*>(IntegrationsSettingsTab::kWebhookTokenKey)->text(), "tok-123");
}

TEST(ConnectedApps, AnUnreadableKeyFileIsNeitherOverwrittenNorTakenAsEmpty)
{
    const QString keyFile = TestSupport::homeFolder() + "/broken-secrets.json";
    QFile f(keyFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    SecretStore store(nullptr, SecretStore::privateFile(keyFile));
    EXPECT_FALSE(store.setSecret("webhookAuthToken", "x"));
    EXPECT_EQ(store.secret("webhookAuthToken"), QString());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{not json");
}

TEST(SecretStoreKeyring, SecretsLiveInGnomeKeyringAndSurviveANewStore)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    PrivateKeyring keyring(TestSupport::homeFolder() + "/keyring");
    QString why;
    ASSERT_TRUE(keyring.start(&why)) << why.toStdString();
    const QString fallback = TestSupport::homeFolder() + "/fallback-secrets.json";
    {
        SecretStore store(SecretStore::secretService(), SecretStore::privateFile(fallback));
        EXPECT_EQ(store.backendName(), "Secret Service");
        ASSERT_TRUE(store.setSecret("webhookAuthToken", "keyring-token-789"));
        EXPECT_EQ(store.secret("webhookAuthToken"), "keyring-token-789");
    }
    EXPECT_FALSE(QFile::exists(fallback));
    SecretStore again(SecretStore::secretService(), SecretStore::privateFile(fallback));
    EXPECT_EQ(again.secret("webhookAuthToken"), "keyring-token-789");
    ASSERT_TRUE(again.setSecret("webhookAuthToken", ""));
    EXPECT_EQ(again.secret("webhookAuthToken"), QString());
}

namespace {
// A Secret Service of the test's own on the private bus: it opens plain sessions, finds nothing,
// and refuses every new item with an error of its own.
const char* const refusingSecretService = R"(
name = dbus.service.BusName('org.freedesktop.secrets', bus, do_not_queue=True)
class Service(dbus.service.Object):
    @dbus.service.method('org.freedesktop.Secret.Service', in_signature='sv', out_signature='vo')
    def OpenSession(self, algorithm, payload):
        if algorithm != 'plain':
            raise dbus.exceptions.DBusException('only plain', name='org.freedesktop.DBus.Error.NotSupported')
        return (dbus.String('', variant_level=1), dbus.ObjectPath('/org/freedesktop/secrets/session/s1'))
    @dbus.service.method('org.freedesktop.Secret.Service', in_signature='a{ss}', out_signature='aoao')
    def SearchItems(self, attributes):
        return (dbus.Array([], signature='o'), dbus.Array([], signature='o'))
    @dbus.service.method('org.freedesktop.Secret.Service', in_signature='ao', out_signature='aoo')
    def Unlock(self, objects):
        return (objects, dbus.ObjectPath('/'))
class Collection(dbus.service.Object):
    @dbus.service.method('org.freedesktop.Secret.Collection', in_signature='a{sv}(oayays)b', out_signature='oo')
    def CreateItem(self, properties, secret, replace):
        print('refused an item', flush=True)
        raise dbus.exceptions.DBusException('The keyring is read-only here', name='org.freedesktop.Secret.Error.IsLocked')
Service(bus, '/org/freedesktop/secrets')
Collection(bus, '/org/freedesktop/secrets/aliases/default')
)";

/// What the code logs meanwhile, passed on to the test's output when done (failures included).
struct LogWatch {
    StdoutCapture capture;
    std::optional<QString> seen;
    QString text()
    {
        if (!seen)
            seen = capture.text();
        return *seen;
    }
    ~LogWatch() { std::fputs(text().toUtf8().constData(), stdout); }
};

}

// The tab against a Secret Service that refuses to store and against one that takes the calls
// and never answers (stopped): the tab is made and typed into without waiting, says what it is
// doing, reaches the user with the service's error or its silence within the deadline, keeps
// what was typed, and asks the service again (never the key file) once it answers.
TEST(SecretServicePeer, ARefusingOrStuckServiceReachesTheUserAndTheMainThreadRunsOn)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    using namespace std::chrono_literals;
    constexpr auto deadline = 1500ms;
    struct Case {
        const char* name;
        bool stuck;
    };
    for (const Case& c : {Case{"refusing", false}, Case{"stuck", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestSupport::waitFor([] { return !PrivateKeyring::nameOwned(); }, 10s));
        BusPeer peer;
        ASSERT_TRUE(peer.start(QString::fromLatin1(refusingSecretService))) << peer.output.toStdString();
        if (c.stuck) {
            peer.signal(SIGSTOP);
            ASSERT_TRUE(TestSupport::waitFor([&] { return peer.isStopped(); }, 10s));
        }
        SettingsWorld w;
        const QString keyFile = TestSupport::homeFolder() + "/peer-fallback-secrets.json";
        SharedRegistry::install(std::make_unique<SecretStore>(SecretStore::secretService(), SecretStore::privateFile(keyFile), deadline));
        LogWatch log;

        TestSupport::Heartbeat heartbeat(20);
        QElapsedTimer timer;
        timer.start();
        IntegrationsSettingsTab tab(w.context());
        auto* token = tab.findChild<QLineEdit*>(IntegrationsSettingsTab::kWebhookTokenKey);
        ASSERT_TRUE(token);
        EXPECT_LT(timer.elapsed(), 500) << "the tab waited for the secret service";
        EXPECT_EQ(statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey), "Checking...");
        EXPECT_EQ(tab.findChild<QLabel*>("secretsPlace")->text(), "Checking where secrets are kept...");
        if (!c.stuck) // the stored value (none) comes first
            ASSERT_TRUE(TestSupport::waitFor([&] { return statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey).isEmpty(); }, 20s));

        token->setText("typed-secret-value");
        emit token->textEdited("typed-secret-value");
        EXPECT_EQ(statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey), "Saving...");
        ASSERT_TRUE(TestSupport::waitFor([&] { return statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey).startsWith("The secret could not be stored: "); },
                                         30s))
            << statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey).toStdString();
        const qint64 waited = timer.elapsed();
        const QString status = statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey);
        if (c.stuck) {
            // Stopped all the while: a SIGCONT to this test's process group (another test's
            // fixture giving kill() no process id) would have the peer answer.
            ASSERT_TRUE(peer.isStopped()) << "the stopped peer was continued during the test";
            EXPECT_TRUE(status.contains(SecretStore::notAnsweringText(deadline))) << status.toStdString();
            EXPECT_GE(waited, deadline.count() * 9 / 10);
            EXPECT_GT(heartbeat.beats, int(waited / 20 / 4)) << heartbeat.beats << " beats in " << waited << " ms";
            EXPECT_TRUE(TestSupport::waitFor([&] { return tab.findChild<QLabel*>("secretsPlace")->text() == SecretStore::notAnsweringText(deadline); }, 10s));
        } else {
            EXPECT_TRUE(status.contains("The keyring is read-only here")) << status.toStdString();
            EXPECT_TRUE(peer.said("refused an item", 10s));
            EXPECT_TRUE(TestSupport::waitFor([&] { return tab.findChild<QLabel*>("secretsPlace")->text() == "Secrets are kept in Secret Service."; }, 10s));
        }
        EXPECT_EQ(token->text(), "typed-secret-value");
        auto* retry = tab.findChild<QPushButton*>(QString::fromLatin1(IntegrationsSettingsTab::kWebhookTokenKey) + ":retry");
        ASSERT_TRUE(retry);
        EXPECT_TRUE(!retry->isHidden());

        // Answering again: Try Again reaches the service itself, which refuses with its own words.
        if (c.stuck)
            peer.signal(SIGCONT);
        peer.output.clear();
        retry->click();
        EXPECT_EQ(statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey), "Saving...");
        ASSERT_TRUE(TestSupport::waitFor([&] { return statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey).contains("The keyring is read-only here"); }, 30s))
            << statusOf(tab, IntegrationsSettingsTab::kWebhookTokenKey).toStdString();
        EXPECT_TRUE(peer.said("refused an item", 10s));
        EXPECT_EQ(token->text(), "typed-secret-value");
        EXPECT_FALSE(QFile::exists(keyFile)) << "the secret went to the key file";
        EXPECT_FALSE(log.text().contains("typed-secret-value"));
    }
}
