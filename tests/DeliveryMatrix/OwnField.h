#pragma once
// The field of Quorvel's own main window that the own-field rows dictate into, over the
// accessibility bus: on X11 and on Wayland alike.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <optional>

// A namespace of its own: the matrix's files are built as one.
namespace OwnField {

/// The Dictionary's search field, and the sidebar tab that shows it.
inline const QString fieldName = QStringLiteral("Search words...");
inline const QString tabName = QStringLiteral("Dictionary");

/// The field of the app `pid` ("focus" shows its tab and gives it the focus first; "text" reads
/// it); none when it can't be found.
inline std::optional<QString> read(qint64 pid, const QString& what)
{
    QProcess helper;
    QStringList arguments{QStringLiteral(QUORVEL_DELIVERY_MATRIX_DIR "/atspi_own_field.py"), QString::number(pid), what, fieldName};
    if (what == QLatin1String("focus"))
        arguments << tabName;
    helper.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!helper.waitForFinished(30000) || helper.exitCode() != 0)
        return std::nullopt;
    const QJsonObject reply = QJsonDocument::fromJson(helper.readAllStandardOutput()).object();
    if (!reply.contains(QStringLiteral("text")))
        return std::nullopt;
    return reply.value(QStringLiteral("text")).toString();
}

} // namespace OwnField
