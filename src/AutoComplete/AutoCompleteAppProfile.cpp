#include "AutoComplete/AutoCompleteAppProfile.h"

#include "AutoComplete/AppIdentity.h"
#include "Platform/SettingsStore.h"
#include "AutoComplete/SettingsTable.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

static void initProfileResources() { Q_INIT_RESOURCE(autocompleteprofiles); }

namespace {
SettingsStore& store(SettingsStore* settings) { return settings ? *settings : SettingsStore::shared(); }

const QHash<QString, QString>& builtInInstructions()
{
    // The curated apps by their Linux desktop ids (lower case, as the keys are stored): a chat
    // app, two mail apps, an IDE and a code editor.
    static const QHash<QString, QString> table = {
        {QStringLiteral("slack"), QString()}, {QStringLiteral("org.gnome.geary"), QString()},
        {QStringLiteral("org.mozilla.thunderbird"), QString()}, {QStringLiteral("org.gnome.builder"), QString()},
        {QStringLiteral("code"), QString()}};
    return table;
}
}

QString CursorPositionSources::rawValue(CursorPositionSource source)
{
    switch (source) {
    case CursorPositionSource::none: return QStringLiteral("none");
    case CursorPositionSource::axCaret: return QStringLiteral("axCaret");
    case CursorPositionSource::axTextMarker: return QStringLiteral("axTextMarker");
    case CursorPositionSource::axEstimatedX: return QStringLiteral("axEstimatedX");
    case CursorPositionSource::axLineNumber: return QStringLiteral("axLineNumber");
    case CursorPositionSource::screenshot: return QStringLiteral("screenshot");
    case CursorPositionSource::clickOffset: return QStringLiteral("clickOffset");
    }
    return QStringLiteral("none");
}

std::optional<CursorPositionSource> CursorPositionSources::fromRawValue(const QString& raw)
{
    for (const CursorPositionSource s : {CursorPositionSource::none, CursorPositionSource::axCaret,
                                         CursorPositionSource::axTextMarker, CursorPositionSource::axEstimatedX,
                                         CursorPositionSource::axLineNumber, CursorPositionSource::screenshot,
                                         CursorPositionSource::clickOffset})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

QString AutoCompleteDisplayModes::rawValue(AutoCompleteDisplayMode mode)
{
    switch (mode) {
    case AutoCompleteDisplayMode::inline_: return QStringLiteral("inline");
    case AutoCompleteDisplayMode::mirrorWindow: return QStringLiteral("mirrorWindow");
    case AutoCompleteDisplayMode::disabled: return QStringLiteral("disabled");
    }
    return QStringLiteral("inline");
}

std::optional<AutoCompleteDisplayMode> AutoCompleteDisplayModes::fromRawValue(const QString& raw)
{
    for (const AutoCompleteDisplayMode m :
         {AutoCompleteDisplayMode::inline_, AutoCompleteDisplayMode::mirrorWindow, AutoCompleteDisplayMode::disabled})
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

const QList<AutoCompleteAppProfile>& AutoCompleteAppProfile::builtInProfiles()
{
    // The table is data of the app: one [bundle id, name, mode, note] row per app, in order.
    static const QList<AutoCompleteAppProfile> rows = [] {
        initProfileResources();
        QList<AutoCompleteAppProfile> r;
        QFile file(QStringLiteral(":/autocomplete/app-profiles.json"));
        if (!file.open(QIODevice::ReadOnly))
            return r;
        for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
            const QJsonArray row = value.toArray();
            const QJsonValue note = row.at(3);
            r.append({row.at(0).toString(), row.at(1).toString(),
                      AutoCompleteDisplayModes::fromRawValue(row.at(2).toString()).value_or(AutoCompleteDisplayMode::inline_),
                      note.isString() ? std::optional<QString>(note.toString()) : std::nullopt});
        }
        return r;
    }();
    return rows;
}

const AutoCompleteAppProfile* AutoCompleteAppProfile::profileFor(const QString& bundleID)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& rows = builtInProfiles();
        for (int i = 0; i < rows.size(); ++i)
            h.insert(rows[i].bundleID, i);
        return h;
    }();
    const auto it = index.constFind(bundleID);
    return it == index.constEnd() ? nullptr : &builtInProfiles()[*it];
}

std::optional<AutoCompleteDisplayMode> AutoCompleteAppProfile::storedMode(const QString& bundleID, SettingsStore* settings)
{
    const auto raw = store(settings).lookup(Settings::autoCompleteAppMode(bundleID));
    return raw ? AutoCompleteDisplayModes::fromRawValue(*raw) : std::nullopt;
}

AutoCompleteDisplayMode AutoCompleteAppProfile::effectiveMode(const QString& bundleID, SettingsStore* settings)
{
    if (const auto stored = storedMode(bundleID, settings))
        return *stored;
    if (const AutoCompleteAppProfile* row = profileFor(bundleID))
        return row->mode;
    const auto learned = learnedStrategy(bundleID, settings);
    if (learned == CursorPositionSource::axCaret || learned == CursorPositionSource::axTextMarker)
        return AutoCompleteDisplayMode::inline_;
    if (AppIdentity::isElectronApp(bundleID))
        return AutoCompleteDisplayMode::mirrorWindow;
    return AutoCompleteDisplayMode::inline_;
}

std::optional<CursorPositionSource> AutoCompleteAppProfile::learnedStrategy(const QString& bundleID, SettingsStore* settings)
{
    const auto raw = store(settings).lookup(Settings::autoCompleteLearnedStrategy(bundleID));
    return raw ? CursorPositionSources::fromRawValue(*raw) : std::nullopt;
}

void AutoCompleteAppProfile::recordLearnedStrategy(CursorPositionSource source, const QString& bundleID,
                                                   SettingsStore* settings)
{
    const auto current = learnedStrategy(bundleID, settings);
    const auto isAccessibility = [](std::optional<CursorPositionSource> s) {
        return s == CursorPositionSource::axCaret || s == CursorPositionSource::axTextMarker;
    };
    if (isAccessibility(current) && !isAccessibility(source))
        return;
    store(settings).set(Settings::autoCompleteLearnedStrategy(bundleID), CursorPositionSources::rawValue(source));
}

std::optional<QString> AutoCompleteAppProfile::customInstructions(const QString& bundleID, SettingsStore* settings)
{
    const auto text = store(settings).lookup(Settings::autoCompleteAppInstructions(bundleID.toLower()));
    if (!text || text->isEmpty())
        return std::nullopt;
    return *text;
}

std::optional<QString> AutoCompleteAppProfile::defaultInstructions(const QString& bundleID)
{
    const QString text = builtInInstructions().value(bundleID.toLower());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void AutoCompleteAppProfile::setCustomInstructions(const std::optional<QString>& text, const QString& bundleID,
                                                   SettingsStore* settings)
{
    const Setting<QString> key = Settings::autoCompleteAppInstructions(bundleID.toLower());
    if (text && !text->isEmpty())
        store(settings).set(key, *text);
    else
        store(settings).remove(key);
}

QStringList AutoCompleteAppProfile::bundleIDsWithInstructions(SettingsStore* settings)
{
    QSet<QString> ids;
    for (auto it = builtInInstructions().constBegin(); it != builtInInstructions().constEnd(); ++it)
        ids.insert(it.key());
    for (const QString& key : store(settings).keys())
        if (QString id; Settings::autoCompleteAppInstructions.owns(key, &id))
            ids.insert(id);
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
