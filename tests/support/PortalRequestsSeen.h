#pragma once
// The desktop portal's requests to start a RemoteDesktop session, as the session bus sees them
// (dbus-monitor, listening from construction on): what each carries, and how many came.

#include <QProcess>

#include "TestSupport.h"

class PortalRequestsSeen {
public:
    PortalRequestsSeen()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--session"), QStringLiteral("interface='org.freedesktop.portal.RemoteDesktop',member='Start'")});
        // Listening once it has said its first words (its own name on the bus).
        TestSupport::waitFor([&] { return !(m_seen += m_process.readAll()).isEmpty(); }, std::chrono::seconds(30));
    }
    ~PortalRequestsSeen()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    /// Everything seen so far.
    QByteArray seen()
    {
        m_seen += m_process.readAll();
        return m_seen;
    }
    int count() { return int(seen().count("member=Start")); }

private:
    QProcess m_process;
    QByteArray m_seen;
};
