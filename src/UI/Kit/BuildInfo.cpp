#include "UI/Kit/BuildInfo.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION ""
#endif
#ifndef QUORVEL_BUILD_NUMBER
#define QUORVEL_BUILD_NUMBER ""
#endif
#ifndef QUORVEL_WEBSITE_URL
#define QUORVEL_WEBSITE_URL ""
#endif
#ifndef QUORVEL_SUPPORT_EMAIL
#define QUORVEL_SUPPORT_EMAIL ""
#endif
#ifndef QUORVEL_PHONE_APP_LINK
#define QUORVEL_PHONE_APP_LINK ""
#endif
#ifndef QUORVEL_COPYRIGHT
#define QUORVEL_COPYRIGHT ""
#endif

BuildInfo BuildInfo::current()
{
    return {QStringLiteral(QUORVEL_VERSION),      QStringLiteral(QUORVEL_BUILD_NUMBER),  QStringLiteral(QUORVEL_WEBSITE_URL),
            QStringLiteral(QUORVEL_SUPPORT_EMAIL), QStringLiteral(QUORVEL_PHONE_APP_LINK), QStringLiteral(QUORVEL_COPYRIGHT)};
}

QUrl BuildInfo::websitePage(const QString& path) const
{
    if (websiteURL.trimmed().isEmpty())
        return {};
    QString base = websiteURL.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    return url;
}

QUrl BuildInfo::supportMailURL() const
{
    const QString address = supportEmail.trimmed();
    if (address.isEmpty() || !address.contains(QLatin1Char('@')) || address.contains(QLatin1Char('?')))
        return {};
    const QUrl url(QStringLiteral("mailto:") + address, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}
