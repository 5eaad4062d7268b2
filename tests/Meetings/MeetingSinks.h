#pragma once
// The desktop's sound for the real-capture tests, on the PulseAudio of the test services: two
// null sinks of the test's own stand for the system output (the default sink, whose monitor a
// recording captures) and a microphone (its monitor is the default source), both kept warm with
// silence; flite speech to play into either.

#include "Platform/AudioInput.h"
#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <atomic>
#include <vector>

namespace MeetingSinks {

inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class Sinks {
public:
    Sinks()
    {
        m_defaultSink = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
        m_defaultSource = run(QStringLiteral("pactl"), {QStringLiteral("get-default-source")});
        m_modules << run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                   QStringLiteral("sink_name=meeting_system"), QStringLiteral("rate=48000"),
                                                   QStringLiteral("channels=2")});
        m_modules << run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                   QStringLiteral("sink_name=meeting_mic"), QStringLiteral("rate=48000"),
                                                   QStringLiteral("channels=1")});
        run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("meeting_system")});
        run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("meeting_mic.monitor")});
        // An idle null sink's monitor is slow to deliver its first data: keep both playing silence.
        for (const char* sink : {"meeting_system", "meeting_mic"}) {
            auto* keepWarm = new QProcess;
            keepWarm->start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--latency-msec=20"),
                                                      QStringLiteral("--device=%1").arg(QLatin1String(sink)), QStringLiteral("/dev/zero")});
            m_keepWarm.push_back(keepWarm);
        }
        // Until a monitor delivers its first block it is not warm yet.
        for (const char* monitor : {"meeting_system.monitor", "meeting_mic.monitor"}) {
            AudioInput probe;
            std::atomic<bool> delivered = false;
            const auto format = probe.inputFormat(QString::fromLatin1(monitor));
            if (format && probe.startFrames(*format, [&](const float*, size_t, int) { delivered = true; }, 1024, QStringLiteral("warm-up")))
                m_warm = m_warm && TestSupport::waitFor([&] { return delivered.load(); }, std::chrono::seconds(10));
            else
                m_warm = false;
            probe.stop();
        }
    }
    ~Sinks()
    {
        for (QProcess* p : m_keepWarm) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
        if (!m_defaultSink.isEmpty())
            run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), m_defaultSink});
        if (!m_defaultSource.isEmpty())
            run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), m_defaultSource});
        for (const QString& module : m_modules)
            run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    }
    bool ready() const { return m_warm && m_modules.size() == 2 && !m_modules[0].isEmpty() && !m_modules[1].isEmpty(); }

private:
    QString m_defaultSink, m_defaultSource;
    QStringList m_modules;
    std::vector<QProcess*> m_keepWarm;
    bool m_warm = true;
};

/// Plays a file (into `device`, else the default sink) while the event loop runs; returns
/// when it has been played.
inline void play(const QString& file, const QString& device = QString())
{
    QProcess player;
    QStringList args{QStringLiteral("--latency-msec=1000")};
    if (!device.isEmpty())
        args << QStringLiteral("--device=") + device;
    player.start(QStringLiteral("paplay"), args << file);
    TestSupport::waitFor([&] { return player.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
}

inline QString speech(const QString& name, const QString& text, const QString& voice = QStringLiteral("kal16"))
{
    const QString path = TestSupport::homeFolder() + QLatin1Char('/') + name + QStringLiteral(".wav");
    run(QStringLiteral("flite"), {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), path});
    return path;
}

}
