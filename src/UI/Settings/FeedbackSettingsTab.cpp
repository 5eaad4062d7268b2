#include "UI/Settings/FeedbackSettingsTab.h"

#include "UI/Kit/BuildInfo.h"

#include <QStringDecoder>
#include <QSysInfo>
#include <sys/utsname.h>

QString FeedbackSettingsPlaceholder::appVersion(const BuildInfo& info) { return info.version.isEmpty() ? QStringLiteral("1.0") : info.version; }

QString FeedbackSettingsPlaceholder::machineName()
{
    struct utsname name {};
    if (uname(&name) != 0)
        return QStringLiteral("unknown");
    const QByteArray machine(name.machine);
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(machine);
    return machine.isEmpty() || decode.hasError() ? QStringLiteral("unknown") : text;
}

FeedbackSettingsPlaceholder::FeedbackSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Feedback & Support"), parent)
{
    const BuildInfo info = BuildInfo::current();
    QVBoxLayout* help = section(QStringLiteral("Get Help"));
    linkRow(help, QStringLiteral("book.fill"), QStringLiteral("Documentation"), info.websitePage(QStringLiteral("/help")), context.openURL);
    linkRow(help, QStringLiteral("envelope.fill"), QStringLiteral("Contact Support"), info.websitePage(QStringLiteral("/support")), context.openURL);
    QVBoxLayout* feedback = section(QStringLiteral("Feedback"));
    linkRow(feedback, QStringLiteral("star.fill"), QStringLiteral("Rate Quorvel"), info.websitePage(QStringLiteral("/feedback")), context.openURL);
    caption(feedback, QStringLiteral("Your feedback helps us improve Quorvel. All feedback goes directly to the developer."));
    QVBoxLayout* diagnostics = section(QStringLiteral("Diagnostics"));
    valueRow(diagnostics, QStringLiteral("App Version"), appVersion(info));
    valueRow(diagnostics, QStringLiteral("System Version"), QSysInfo::prettyProductName());
    valueRow(diagnostics, QStringLiteral("Chip"), machineName());
    if (!info.websitePage().isValid())
        caption(diagnostics, QStringLiteral("The web site's address is not set in this build, so its links are off."));
    finish();
}

#include "moc_FeedbackSettingsTab.cpp"
