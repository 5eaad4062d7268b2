#pragma once
// The maker's addresses and notices, set when the build is configured (cmake/parts/help.cmake:
// QUORVEL_WEBSITE_URL, QUORVEL_SUPPORT_EMAIL, QUORVEL_PHONE_APP_LINK, QUORVEL_COPYRIGHT). Each
// is empty unless set, and a screen hides the row of an empty one.

#include <QString>
#include <QUrl>

struct BuildInfo {
    QString version;      ///< "0.1.0"; empty reads as "1.0.0"
    QString buildNumber;  ///< "1"; empty reads as "1"
    QString websiteURL;   ///< the maker's home page, no trailing slash
    QString supportEmail;
    QString phoneAppLink; ///< the smart link to the phone app's store pages
    QString copyright;

    static BuildInfo current();

    QString shortVersion() const { return version.isEmpty() ? QStringLiteral("1.0.0") : version; }
    QString build() const { return buildNumber.isEmpty() ? QStringLiteral("1") : buildNumber; }
    /// A page of the web site ("/privacy"); invalid when the site is unset or does not parse.
    QUrl websitePage(const QString& path = {}) const;
    /// "mailto:<address>"; invalid when unset.
    QUrl supportMailURL() const;
};
