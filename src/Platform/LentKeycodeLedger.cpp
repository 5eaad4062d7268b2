#include "Platform/LentKeycodeLedger.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <csignal>

namespace LentKeycodeLedger {
namespace {
/// The ledgers of this display: "<prefix><pid>" in the session's runtime folder.
QString ledgerPrefix()
{
    QString display = qEnvironmentVariable("DISPLAY");
    for (QChar& c : display)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return (runtime.isEmpty() ? QDir::tempPath() : runtime) + QStringLiteral("/quorvel-lent-keycodes") + display + QLatin1Char('-');
}

QString ledgerPath() { return ledgerPrefix() + QString::number(QCoreApplication::applicationPid()); }
}

void write(const std::set<int>& keycodes)
{
    QString text;
    for (int kc : keycodes)
        text += QString::number(kc) + QLatin1Char(' ');
    QSaveFile file(ledgerPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(text.toLatin1());
        file.commit();
    }
}

std::vector<int> takeLeftovers()
{
    const QFileInfo prefix(ledgerPrefix());
    std::vector<int> keycodes;
    for (const QFileInfo& ledger : QDir(prefix.path()).entryInfoList({prefix.fileName() + QLatin1Char('*')}, QDir::Files)) {
        bool ok = false;
        const qint64 pid = ledger.fileName().mid(prefix.fileName().size()).toLongLong(&ok);
        const bool gone = ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (!gone)
            continue; // its lender still runs
        QFile file(ledger.filePath());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& word : file.readAll().split(' '))
                if (const int kc = word.toInt(&ok); ok && kc > 0)
                    keycodes.push_back(kc);
        QFile::remove(ledger.filePath());
    }
    return keycodes;
}

void remove() { QFile::remove(ledgerPath()); }
}
