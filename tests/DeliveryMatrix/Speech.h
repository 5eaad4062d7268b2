#pragma once
// What the delivery matrix says and plays into the test microphone, and how it counts the app's
// deliveries: shared by its X11 and Wayland rows.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <QHostAddress>
#include <QTcpServer>

#include "AppProcess/RunningApp.h"
#include "Platform/KeyCodes.h"
#include "Platform/SettingsStore.h"
#include "TextProcessing/Snippet.h"
#include "TextProcessing/SnippetManager.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

// ---- what is said, and what must arrive ------------------------------------------------------------

/// A sentence pocketsphinx reads word for word from flite's kal16 voice after any length of
/// silence (the microphone opens at the key press, before the speech starts): checked over
/// leads of 0 to 600 ms. "please send the report to the team" and "insert my address here"
/// were not ("reports of the team", "address either").
struct Speech {
    const char* spoken;
    /// What the field gets from it on a fresh profile.
    const char* written;
};
inline const Speech report{"thank you for your help", "Thank you for your help"};
inline const Speech milk{"buy milk and bread", "Buy milk and bread"};
inline const Speech nextWeek{"see you next week", "see you next week"};
// Snippets of the profile (spoken trigger -> content).
inline const Speech signature{"my signature please",
                       "Kind regards from the whole delivery team at Quorvel; we answer every message within two working days, "
                       "and much sooner when the matter is urgent, too."};
inline const Speech address{"good morning everyone", "Quorvel Ltd\n12 Harbour Road"};
inline const Speech coffee{"we need more coffee", "Crème brûlée – naïve café 🙂"};

// ---- the microphone ----

/// flite's recordings of the sentences, made once for the whole run, each with half a second of
/// silence after the speech: the key goes up once the sound has played, and the last word must
/// have reached the recorder by then however late the microphone delivers on a busy machine.
inline QString recording(const QString& sentence)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QString::number(qHash(sentence)) + QStringLiteral(".wav"));
    if (QFile::exists(path))
        return path;
    const QString spoken = path + QStringLiteral(".flite.wav");
    QProcess flite;
    flite.start(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"), sentence, QStringLiteral("-o"), spoken});
    flite.waitForFinished(60000);
    QFile in(spoken);
    if (!in.open(QIODevice::ReadOnly))
        return spoken;
    QByteArray wav = in.readAll();
    // flite writes the plain 44-byte header of 16-bit mono PCM at 16 kHz.
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(36, 4) != "data")
        return spoken;
    wav.append(QByteArray(16000, '\0')); // 0.5 s of 16-bit samples at 16 kHz
    auto put32 = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            wav[at + i] = char((value >> (8 * i)) & 0xff);
    };
    put32(4, quint32(wav.size() - 8));
    put32(40, quint32(wav.size() - 44));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(wav) != wav.size())
        return spoken;
    return path;
}

/// Plays into the test microphone; running until the sound has left the sink.
class Playback {
public:
    explicit Playback(const QString& wav)
    {
        m_process.start(QStringLiteral("paplay"), {QStringLiteral("--device=virtmic"), wav});
    }
    bool waitForEnd() { return TestSupport::waitFor([&] { return m_process.state() == QProcess::NotRunning; }, 60s) && m_process.exitCode() == 0; }

private:
    QProcess m_process;
};


/// Counts the app's reports of finished deliveries in its output.
inline int deliveries(RunningApp& app)
{
    app.output += app.process.readAll();
    return int(app.output.count("[Dictation] Delivered "));
}


/// Whether the started app answers on the session bus: a call its main thread answers
/// (StopMeetingRecording changes nothing while nothing records), replied to or refused by the
/// app itself, not by the bus for a name nobody holds yet.
inline bool answersOnBus()
{
    return TestSupport::waitFor([] {
        QDBusMessage call = QDBusMessage::createMethodCall("com.halcyra.app", "/com/halcyra/app", "com.halcyra.app", "StopMeetingRecording");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        return reply.type() == QDBusMessage::ReplyMessage || (reply.type() == QDBusMessage::ErrorMessage
                                                             && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                                                             && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply"));
    }, 60s);
}

/// A fresh profile with no speech model: every download fails at once (a port nobody listens
/// on), so pocketsphinx hears the speech. The snippets are the user's own. `toggleBinding`: the
/// dictation key is Ctrl+Shift+D instead of Right Ctrl.
inline bool prepareFreshProfile(bool toggleBinding)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    const quint16 closedPort = probe.serverPort();
    probe.close();
    auto& settings = SettingsStore::shared();
    settings.setString("modelHubBaseURL", QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    if (toggleBinding) {
        settings.setInt("dictationKeyCode", 2); // D
        settings.setInt("dictationModifiers", qint64(KeyCodes::controlFlag | KeyCodes::shiftFlag));
    }
    if (!settings.save())
        return false;
    for (const Speech& s : {signature, address, coffee})
        SnippetManager::shared().addSnippet(Snippet::make(QString::fromUtf8(s.spoken), QString::fromUtf8(s.written), QString(),
                                                          QString::fromUtf8(s.spoken)));
    return true;
}
