#include "TestSupport.h"

#include <QTcpServer>

namespace TestSupport {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString closedLoopbackUrl()
{
    // Port 9 (discard) is closed on any machine that runs tests; it serves when no port is free.
    const quint16 port = freeLoopbackPort();
    return QStringLiteral("http://127.0.0.1:%1").arg(port ? port : 9);
}

}
