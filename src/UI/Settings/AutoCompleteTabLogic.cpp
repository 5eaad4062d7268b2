#include "UI/Settings/AutoCompleteTabLogic.h"

#include "AutoComplete/AutoCompleteAppProfile.h"
#include "Platform/SettingsStore.h"

#include <QCollator>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace AutoCompleteTabLogic {
namespace {
QCollator caseless()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}
QString whole(double v) { return QString::number(qint64(std::trunc(v))); }
QString point(const QPointF& p) { return QStringLiteral("NS(") + whole(p.x()) + QStringLiteral(", ") + whole(p.y()) + QLatin1Char(')'); }
}

QList<Candidate> candidates(const QList<RunningApp>& running, const QStringList& leaveOut, const QString& ownBundleId,
                            Qt::CaseSensitivity sensitivity)
{
    QList<Candidate> out;
    QSet<QString> seen;
    for (const RunningApp& app : running) {
        if (app.bundleId.isEmpty() || app.bundleId == ownBundleId || leaveOut.contains(app.bundleId, sensitivity) || seen.contains(app.bundleId))
            continue;
        seen.insert(app.bundleId);
        out << Candidate{app.localizedName.isEmpty() ? app.bundleId : app.localizedName, app.bundleId};
    }
    const QCollator collator = caseless();
    std::stable_sort(out.begin(), out.end(), [&](const Candidate& a, const Candidate& b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}

QString displayName(const QString& bundleId, const QList<RunningApp>& running,
                    const std::function<std::optional<QString>(const QString&)>& installedName)
{
    for (const RunningApp& app : running)
        if (app.bundleId == bundleId)
            return app.localizedName.isEmpty() ? bundleId : app.localizedName;
    if (installedName)
        if (const auto name = installedName(bundleId); name && !name->isEmpty())
            return QString(*name).remove(QStringLiteral(".app"));
    return bundleId;
}

QStringList instructionList(SettingsStore& settings, const std::function<QString(const QString&)>& name)
{
    QStringList ids = AutoCompleteAppProfile::bundleIDsWithInstructions(&settings);
    const QCollator collator = caseless();
    QHash<QString, QString> names;
    for (const QString& id : ids)
        names.insert(id, name ? name(id) : id);
    std::stable_sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) { return collator.compare(names[a], names[b]) < 0; });
    return ids;
}

void saveInstructionsDraft(const std::optional<QString>& bundleId, const QString& draft, SettingsStore& settings)
{
    if (!bundleId)
        return;
    const QString trimmed = draft.trimmed();
    AutoCompleteAppProfile::setCustomInstructions(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed), *bundleId, &settings);
}

QString delayText(double seconds) { return QString::asprintf("%.1fs", seconds); }
QString delayAccessibleName(double seconds) { return QString::asprintf("Suggestion delay: %.2f seconds", seconds); }

QString memoryCountLine(int records, int apps)
{
    return QStringLiteral("%1 names, organizations, dates across %2 apps").arg(records).arg(apps);
}

QList<ReportLine> reportLines(const ContextCaptureService::DiagnosticReport& r)
{
    using K = ReportLine::Kind;
    QList<ReportLine> out;
    out << ReportLine{K::divider, {}, {}, false};
    out << ReportLine{K::heading, QStringLiteral("App"), {}, false};
    QString app = r.appName + QStringLiteral("  ");
    if (!r.bundleId.isEmpty())
        app += QLatin1Char('(') + r.bundleId + QLatin1Char(')');
    if (r.isElectron)
        app += QStringLiteral("   [Electron]");
    out << ReportLine{K::value, app, {}, false};
    out << ReportLine{K::heading, QStringLiteral("Environment"), {}, false};
    const auto mark = [](bool on) { return on ? QStringLiteral("\u2713") : QStringLiteral("\u2717"); };
    out << ReportLine{K::value,
                      QStringLiteral("Primary screen height: ") + whole(r.primaryScreenHeight) + QStringLiteral("px  \u2022  Screens: ")
                          + QString::number(r.screenCount) + QStringLiteral("  \u2022  AX: ") + mark(r.permissionsAX)
                          + QStringLiteral("  \u2022  Screen recording: ") + mark(r.permissionsScreen),
                      {}, false};
    if (!r.elementRect)
        out << ReportLine{K::warning, QStringLiteral("No focused AX element"), {}, false};
    else {
        const QRectF& e = *r.elementRect;
        out << ReportLine{K::heading, QStringLiteral("Focused element rect (AX coords)"), {}, false};
        out << ReportLine{K::value,
                          QStringLiteral("origin=(") + whole(e.x()) + QStringLiteral(", ") + whole(e.y()) + QStringLiteral(")  size=")
                              + whole(std::abs(e.width())) + QStringLiteral("\u00d7") + whole(std::abs(e.height())),
                          {}, false};
    }
    out << ReportLine{K::heading, QStringLiteral("Strategy results"), {}, false};
    for (const auto& s : r.strategies)
        out << ReportLine{K::strategy, s.result ? s.name + QStringLiteral(" \u2192 ") + point(*s.result) : s.name, s.detail, bool(s.result)};
    if (!r.finalChosen)
        out << ReportLine{K::warning, QStringLiteral("getCursorPosition() returned nil \u2014 ghost text would NOT show"), {}, false};
    else {
        out << ReportLine{K::heading, QStringLiteral("Final chosen position"), {}, false};
        out << ReportLine{K::value, point(*r.finalChosen) + QStringLiteral("   \u2014 this is where ghost text would render"), {}, false};
    }
    return out;
}
}
