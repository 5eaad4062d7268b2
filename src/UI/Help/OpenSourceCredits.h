#pragma once
// The open-source software this build uses, one table for every credits view (the About
// window, the licences window and the documentation's licences section). Each licence was
// checked in the Debian copyright file of the package the build links or loads. A library
// added to the build adds its row here.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

struct OpenSourceCredit {
    QString name;
    QString licence;     ///< SPDX-style short name
    QString purpose;     ///< what the build uses it for
    QString url;         ///< the project's home page
    QStringList sonames; ///< its shared libraries without ".so" ("libpulse"); "libQt6*" covers a family
};

/// The credits under one licence heading.
struct CreditGroup {
    QString licence;
    QList<OpenSourceCredit> credits; ///< in table order
};

namespace OpenSourceCredits {
const QList<OpenSourceCredit>& all();
/// The credits grouped by licence: the permissive licences first, then the LGPL ones, then the
/// GPL ones, each group in table order.
QList<CreditGroup> groups();
/// A licence heading (12 bold, accent colour), spaced from the group above unless it is the first.
QWidget* groupHeading(const QString& licence, bool first);
/// The licences in use, each once, in table order.
QStringList licences();
/// What one licence means for the user, in plain words.
QString licenceExplanation(const QString& licence);
/// The row whose `sonames` covers a shared library name ("libpulse.so.0"), or null.
const OpenSourceCredit* creditFor(const QString& sharedLibrary);
/// The summary line shown over every list.
QString summary();
}

/// The credits section: the heading with "View All Licenses", the summary and a short
/// scrolling list of the credits under their licence headings.
class CreditsSection : public QWidget {
    Q_OBJECT
public:
    explicit CreditsSection(QWidget* parent = nullptr);
signals:
    void licencesRequested();
};

/// Every credit with its purpose and link, under the heading of its licence and what it means.
class LicensesWindow : public QWidget {
    Q_OBJECT
public:
    explicit LicensesWindow(QWidget* parent = nullptr);
};
