#include "Relay/RelayFiles.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace RelayFiles {

QString dataFolder()
{
    // The same rule as the app's data folder (a test on each side pins it).
    const QString home = qEnvironmentVariable("QUORVEL_HOME");
    if (!home.isEmpty())
        return home + QStringLiteral("/data/Halcyra");
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Halcyra");
}

QString portFilePath() { return dataFolder() + QLatin1Char('/') + QLatin1String(portFileName); }

QString tokenFilePath() { return dataFolder() + QLatin1Char('/') + QLatin1String(tokenFileName); }

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<quint16> parsePort(const QString& contents)
{
    const QString text = contents.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    QChar sign;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))
        sign = text[i++];
    if (i == text.size())
        return std::nullopt;
    quint32 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > 65535)
            return std::nullopt;
    }
    if (sign == QLatin1Char('-') && value != 0)
        return std::nullopt;
    return quint16(value);
}

std::expected<quint16, RelayError> readPortWithBackoff(double timeout, double initialDelay, double maxDelay, const RelayTiming& timing)
{
    const double deadline = timing.now() + timeout;
    double delay = initialDelay;
    while (timing.now() < deadline) {
        if (const auto text = readUtf8(portFilePath()))
            if (const auto port = parsePort(*text))
                return *port;
        timing.sleep(delay);
        delay = std::min(delay * 1.5, maxDelay);
    }
    return std::unexpected(RelayError::of(RelayError::Case::portFileNotFound));
}

std::optional<QString> parseToken(const QString& contents)
{
    const QString text = contents.trimmed();
    if (text.size() != 64)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return std::nullopt;
    }
    return text;
}

std::optional<QString> readToken()
{
    const auto text = readUtf8(tokenFilePath());
    return text ? parseToken(*text) : std::nullopt;
}

std::optional<QJsonObject> withToken(const std::optional<QJsonObject>& data, const std::optional<QString>& token)
{
    if (!token)
        return data;
    QJsonObject out = data.value_or(QJsonObject());
    out.insert(QStringLiteral("token"), *token);
    return out;
}

}
