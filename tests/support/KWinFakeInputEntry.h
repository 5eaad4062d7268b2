#pragma once
// Desktop entries in the test's data folder that let programs use KWin's fake input, as the
// installed quorvel.desktop lets the app: KWin offers the interface only to a program whose entry
// lists it (X-KDE-Wayland-Interfaces), found by the program's path.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "Platform/KWinFakeInputKeyboard.h"
#include "TestSupport.h"

namespace KWinFakeInputEntry {
/// The entry's file for `program` (a path).
inline QString path(const QString& program)
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + QFileInfo(program).fileName()
        + QStringLiteral(".desktop");
}

/// Writes an entry for each program and for this test, then waits until KWin offers fake input
/// to this test: from then on it knows the other entries too.
inline bool allow(QStringList programs)
{
    programs << QCoreApplication::applicationFilePath();
    for (const QString& program : programs) {
        const QString canonical = QFileInfo(program).canonicalFilePath();
        QDir().mkpath(QFileInfo(path(canonical)).path());
        QFile entry(path(canonical));
        if (!entry.open(QIODevice::WriteOnly))
            return false;
        entry.write("[Desktop Entry]\nType=Application\nName=" + QFileInfo(canonical).fileName().toUtf8() + "\nExec="
                    + canonical.toUtf8() + " %u\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    }
    return TestSupport::waitFor([] { return KWinFakeInputKeyboard::open().has_value(); }, std::chrono::seconds(30));
}
}
