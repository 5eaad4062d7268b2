#include "TextProcessing/TextProcessingSettings.h"

#include "Base/DebugConsole.h"
#include "Platform/JsonCodec.h"
#include "Platform/SettingsStore.h"
#include "TextProcessing/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

template <typename E>
struct RawValues {
    QList<std::pair<E, QString>> table;
    QString raw(E value) const
    {
        for (const auto& [e, text] : table)
            if (e == value)
                return text;
        return {};
    }
    std::optional<E> parse(const QJsonValue& value) const
    {
        if (!value.isString())
            return std::nullopt;
        for (const auto& [e, text] : table)
            if (text == value.toString())
                return e;
        return std::nullopt;
    }
};

const RawValues<TextProcessingMode> modes{{{TextProcessingMode::none, QStringLiteral("None")},
                                           {TextProcessingMode::grammarOnly, QStringLiteral("Grammar Only")},
                                           {TextProcessingMode::grammarAndTone, QStringLiteral("Grammar & Tone")},
                                           {TextProcessingMode::fullRewrite, QStringLiteral("Full Rewrite")},
                                           {TextProcessingMode::customPrompt, QStringLiteral("Custom Prompt")}}};
const RawValues<TonePreference> tones{{{TonePreference::casual, QStringLiteral("Casual")},
                                       {TonePreference::friendly, QStringLiteral("Friendly")},
                                       {TonePreference::professional, QStringLiteral("Professional")},
                                       {TonePreference::formal, QStringLiteral("Formal")},
                                       {TonePreference::concise, QStringLiteral("Concise")},
                                       {TonePreference::technical, QStringLiteral("Technical")}}};
const RawValues<EmojiMode> emojiModes{{{EmojiMode::none, QStringLiteral("None")},
                                       {EmojiMode::suggestOnly, QStringLiteral("Suggest Only")},
                                       {EmojiMode::autoAdd, QStringLiteral("Auto Add")},
                                       {EmojiMode::generous, QStringLiteral("Generous")}}};
const RawValues<ImageGenerationMode> imageModes{{{ImageGenerationMode::disabled, QStringLiteral("Disabled")},
                                                 {ImageGenerationMode::onRequest, QStringLiteral("On Request")},
                                                 {ImageGenerationMode::autoDetect, QStringLiteral("Auto Detect")}}};
const RawValues<GenmojiMode> genmojiModes{{{GenmojiMode::disabled, QStringLiteral("Disabled")},
                                           {GenmojiMode::onRequest, QStringLiteral("On Request")}}};

std::optional<AppCategory> categoryOf(const QJsonValue& value)
{
    return value.isString() ? AppCategories::fromRawValue(value.toString()) : std::nullopt;
}


// Removes every "https://" and "http://" (any case), then the "/" at both ends.
QString normalisedAddress(QString text)
{
    text.remove(QStringLiteral("https://"), Qt::CaseInsensitive);
    text.remove(QStringLiteral("http://"), Qt::CaseInsensitive);
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char('/'))
        --end;
    return text.mid(start, end - start);
}

bool hostWithin(const QString& host, const QString& domain)
{
    return host.compare(domain, Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

// The outcome of reading one stored collection element by element.
struct Decoded {
    bool present = false;  ///< a data value was stored
    bool damaged = false;  ///< some or all of it did not read
};

// Appends every element of a JSON array that decodes; false when anything did not.
template <typename T>
bool readArray(const QJsonDocument& doc, QList<T>& into)
{
    if (!doc.isArray())
        return false;
    bool whole = true;
    for (const QJsonValue& v : doc.array()) {
        if (const auto value = T::fromJson(v))
            into.append(*value);
        else
            whole = false;
    }
    return whole;
}

} // namespace

QString displayName(TextProcessingMode mode) { return modes.raw(mode); }
QString displayName(TonePreference tone) { return tones.raw(tone); }
QString displayName(EmojiMode mode) { return emojiModes.raw(mode); }
QString displayName(ImageGenerationMode mode) { return imageModes.raw(mode); }
QString displayName(GenmojiMode mode) { return genmojiModes.raw(mode); }

// ---- AppPersonalization ----------------------------------------------------------------------

QString AppPersonalization::defaultPrompt(AppCategory category)
{
    switch (category) {
    case AppCategory::communication:
        return QStringLiteral("Improve the dictated text for professional communication:\n- Fix grammar and spelling errors\n"
                              "- Use appropriate punctuation\n- Maintain a friendly yet professional tone\n"
                              "- Keep the message concise and clear");
    case AppCategory::productivity:
        return QStringLiteral("Clean up the dictated text for documents:\n- Fix grammar and spelling errors\n"
                              "- Use proper punctuation and formatting\n- Organize thoughts into clear paragraphs if needed\n"
                              "- Maintain the original intent and meaning");
    case AppCategory::developer:
        return QStringLiteral("Format the dictated text for development tools and AI coding assistants:\n"
                              "- Preserve technical terms and code references exactly\n"
                              "- Fix grammar and spelling while keeping technical accuracy\n"
                              "- Structure requests clearly and directly\n- Do NOT add pleasantries or unnecessary words\n"
                              "- Keep the text concise and actionable\n- Format code blocks if code is mentioned");
    case AppCategory::other:
        return QStringLiteral("Improve the dictated text:\n- Fix grammar and spelling\n- Use proper punctuation\n"
                              "- Maintain the original meaning");
    }
    return {};
}

QString AppPersonalization::effectivePrompt() const
{
    const QString base = customPrompt ? *customPrompt : defaultPrompt(category);
    switch (emojiMode) {
    case EmojiMode::none: return base;
    case EmojiMode::suggestOnly:
        return base + QStringLiteral("\n\nSuggest relevant emojis at the end but don't insert them in the text.");
    case EmojiMode::autoAdd:
        return base + QStringLiteral("\n\nAdd 1-2 relevant emojis naturally within or at the end of the text where appropriate.");
    case EmojiMode::generous:
        return base + QStringLiteral("\n\nAdd emojis generously throughout the text to make it more expressive and fun.");
    }
    return base;
}

AppPersonalization AppPersonalization::categoryDefault(AppCategory category)
{
    AppPersonalization p;
    p.category = category;
    p.isEnabled = true;
    p.useContext = category != AppCategory::other;
    p.processingMode = category == AppCategory::developer ? TextProcessingMode::customPrompt : TextProcessingMode::grammarAndTone;
    p.tonePreference = category == AppCategory::communication ? TonePreference::friendly
        : category == AppCategory::developer                  ? TonePreference::concise
                                                              : TonePreference::professional;
    p.emojiMode = category == AppCategory::communication ? EmojiMode::autoAdd : EmojiMode::none;
    p.customPrompt = defaultPrompt(category);
    return p;
}

QJsonObject AppPersonalization::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), JsonCodec::uuidText(id));
    if (bundleId)
        o.insert(QStringLiteral("bundleId"), *bundleId);
    o.insert(QStringLiteral("category"), AppCategories::rawValue(category));
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    o.insert(QStringLiteral("useContext"), useContext);
    o.insert(QStringLiteral("processingMode"), modes.raw(processingMode));
    if (customPrompt)
        o.insert(QStringLiteral("customPrompt"), *customPrompt);
    o.insert(QStringLiteral("tonePreference"), tones.raw(tonePreference));
    o.insert(QStringLiteral("emojiMode"), emojiModes.raw(emojiMode));
    o.insert(QStringLiteral("imageGenerationMode"), imageModes.raw(imageGenerationMode));
    o.insert(QStringLiteral("genmojiMode"), genmojiModes.raw(genmojiMode));
    return o;
}

std::optional<AppPersonalization> AppPersonalization::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = JsonCodec::uuid(o, QStringLiteral("id"));
    const auto category = categoryOf(o.value(QStringLiteral("category")));
    const auto enabled = JsonCodec::boolean(o, QStringLiteral("isEnabled"));
    const auto context = JsonCodec::boolean(o, QStringLiteral("useContext"));
    const auto mode = modes.parse(o.value(QStringLiteral("processingMode")));
    const auto tone = tones.parse(o.value(QStringLiteral("tonePreference")));
    const auto emoji = emojiModes.parse(o.value(QStringLiteral("emojiMode")));
    const auto image = imageModes.parse(o.value(QStringLiteral("imageGenerationMode")));
    const auto genmoji = genmojiModes.parse(o.value(QStringLiteral("genmojiMode")));
    if (!id || !category || !enabled || !context || !mode || !tone || !emoji || !image || !genmoji)
        return std::nullopt;
    const QJsonValue bundle = o.value(QStringLiteral("bundleId"));
    const QJsonValue prompt = o.value(QStringLiteral("customPrompt"));
    if ((!bundle.isUndefined() && !bundle.isNull() && !bundle.isString())
        || (!prompt.isUndefined() && !prompt.isNull() && !prompt.isString()))
        return std::nullopt;
    AppPersonalization p;
    p.id = *id;
    if (bundle.isString())
        p.bundleId = bundle.toString();
    p.category = *category;
    p.isEnabled = *enabled;
    p.useContext = *context;
    p.processingMode = *mode;
    if (prompt.isString())
        p.customPrompt = prompt.toString();
    p.tonePreference = *tone;
    p.emojiMode = *emoji;
    p.imageGenerationMode = *image;
    p.genmojiMode = *genmoji;
    return p;
}

// ---- URLPattern and CustomApp ----------------------------------------------------------------

bool URLPattern::matches(const QString& url) const
{
    if (!isEnabled)
        return false;
    const QString address = normalisedAddress(url);
    QString p = normalisedAddress(pattern);
    if (p.isEmpty())
        return false;
    const QString host = address.section(QLatin1Char('/'), 0, 0);
    if (p.startsWith(QLatin1String("*.")))
        p = p.mid(2);
    const qsizetype slash = p.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return hostWithin(host, p);
    // A pattern with a path: the same host (any case), then the path as a plain prefix.
    const QString patternHost = p.left(slash);
    if (host.compare(patternHost, Qt::CaseInsensitive) != 0)
        return false;
    return address.mid(host.size()).startsWith(p.mid(slash));
}

QJsonObject URLPattern::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), JsonCodec::uuidText(id));
    o.insert(QStringLiteral("pattern"), pattern);
    o.insert(QStringLiteral("category"), AppCategories::rawValue(category));
    if (label)
        o.insert(QStringLiteral("label"), *label);
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    return o;
}

std::optional<URLPattern> URLPattern::fromJson(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const auto id = JsonCodec::uuid(o, QStringLiteral("id"));
    const auto text = JsonCodec::string(o, QStringLiteral("pattern"));
    const auto category = categoryOf(o.value(QStringLiteral("category")));
    const auto enabled = JsonCodec::boolean(o, QStringLiteral("isEnabled"));
    if (!value.isObject() || !id || !text || !category || !enabled)
        return std::nullopt;
    URLPattern p;
    p.id = *id;
    p.pattern = *text;
    p.category = *category;
    p.label = JsonCodec::string(o, QStringLiteral("label"));
    p.isEnabled = *enabled;
    return p;
}

QJsonObject CustomApp::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    if (icon)
        o.insert(QStringLiteral("icon"), *icon);
    return o;
}

std::optional<CustomApp> CustomApp::fromJson(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const auto id = JsonCodec::string(o, QStringLiteral("id"));
    const auto name = JsonCodec::string(o, QStringLiteral("name"));
    if (!value.isObject() || !id || !name)
        return std::nullopt;
    return CustomApp{*id, *name, JsonCodec::string(o, QStringLiteral("icon"))};
}

// ---- TextProcessingSettings ------------------------------------------------------------------

TextProcessingSettings::TextProcessingSettings(SettingsStore* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings ? *settings : SettingsStore::shared())
{
    load();
    ensureCategoryDefaults();
}

TextProcessingSettings& TextProcessingSettings::shared()
{
    return SharedRegistry::get<TextProcessingSettings>();
}

bool TextProcessingSettings::isEnabled() const { return m_settings.value(Settings::textProcessingEnabled); }
void TextProcessingSettings::setEnabled(bool on) { m_settings.set(Settings::textProcessingEnabled, on); }
bool TextProcessingSettings::showProcessingPreview() const { return m_settings.value(Settings::showProcessingPreview); }
void TextProcessingSettings::setShowProcessingPreview(bool on) { m_settings.set(Settings::showProcessingPreview, on); }
bool TextProcessingSettings::autoProcessByApp() const { return m_settings.value(Settings::autoProcessByApp); }
void TextProcessingSettings::setAutoProcessByApp(bool on) { m_settings.set(Settings::autoProcessByApp, on); }
QString TextProcessingSettings::globalUserContext() const { return m_settings.value(Settings::globalUserContext); }
void TextProcessingSettings::setGlobalUserContext(const QString& text) { m_settings.set(Settings::globalUserContext, text); }

void TextProcessingSettings::load()
{
    // Each collection keeps the elements that read; when anything did not, the stored bytes are
    // copied to "<key>.unreadable" first so the next save cannot lose them.
    const auto read = [this](const Setting<QByteArray>& key, const std::function<bool(const QJsonDocument&)>& decode) {
        const auto data = m_settings.lookup(key);
        if (!data)
            return;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
        const bool whole = error.error == QJsonParseError::NoError && decode(doc);
        if (whole)
            return;
        const Setting<QByteArray> aside = Settings::unreadableCopy(key);
        m_settings.set(aside, *data);
        DebugConsole::shared().log(QStringLiteral("Stored %1 (%2 bytes) did not fully read; kept the original as %3")
                                       .arg(key.key).arg(data->size()).arg(aside.key),
                                   DebugConsole::LogLevel::warning, QStringLiteral("TextProcessing"));
    };
    const auto objectOfSettings = [](const QJsonDocument& doc, QHash<QString, AppPersonalization>& into) {
        if (!doc.isObject())
            return false;
        bool whole = true;
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (const auto p = AppPersonalization::fromJson(it.value()))
                into.insert(it.key(), *p);
            else
                whole = false;
        }
        return whole;
    };

    read(Settings::categoryProcessingSettings, [this](const QJsonDocument& doc) {
        if (!doc.isArray())
            return false;
        const QJsonArray a = doc.array();
        bool whole = a.size() % 2 == 0;
        for (qsizetype i = 0; i + 1 < a.size(); i += 2) {
            const auto category = categoryOf(a.at(i));
            const auto p = AppPersonalization::fromJson(a.at(i + 1));
            if (category && p)
                categorySettings.insert(*category, *p);
            else
                whole = false;
        }
        return whole;
    });
    read(Settings::appProcessingOverrides, [&](const QJsonDocument& doc) { return objectOfSettings(doc, appOverrides); });
    read(Settings::disabledProcessingApps, [this](const QJsonDocument& doc) {
        if (!doc.isArray())
            return false;
        bool whole = true;
        for (const QJsonValue& v : doc.array()) {
            if (v.isString())
                disabledApps.insert(v.toString());
            else
                whole = false;
        }
        return whole;
    });
    read(Settings::customAppAssignments, [this](const QJsonDocument& doc) {
        if (!doc.isObject())
            return false;
        bool whole = true;
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (const auto c = categoryOf(it.value()))
                customAppAssignments.insert(it.key(), *c);
            else
                whole = false;
        }
        return whole;
    });
    read(Settings::customApps, [this](const QJsonDocument& doc) { return readArray(doc, customApps); });
    read(Settings::urlPatternSettings, [this](const QJsonDocument& doc) { return readArray(doc, urlPatterns); });
    read(Settings::urlProcessingOverrides, [&](const QJsonDocument& doc) { return objectOfSettings(doc, urlOverrides); });
}

void TextProcessingSettings::save()
{
    QJsonArray categories;
    for (AppCategory c : AppCategories::allCases()) {
        if (const auto it = categorySettings.constFind(c); it != categorySettings.constEnd()) {
            categories.append(AppCategories::rawValue(c));
            categories.append(it->toJson());
        }
    }
    const auto objectOf = [](const QHash<QString, AppPersonalization>& map) {
        QJsonObject o;
        for (auto it = map.begin(); it != map.end(); ++it)
            o.insert(it.key(), it->toJson());
        return o;
    };
    QStringList disabled(disabledApps.begin(), disabledApps.end());
    disabled.sort();
    QJsonObject assignments;
    for (auto it = customAppAssignments.begin(); it != customAppAssignments.end(); ++it)
        assignments.insert(it.key(), AppCategories::rawValue(*it));
    QJsonArray apps;
    for (const CustomApp& app : customApps)
        apps.append(app.toJson());
    QJsonArray patterns;
    for (const URLPattern& p : urlPatterns)
        patterns.append(p.toJson());

    m_settings.set(Settings::categoryProcessingSettings, JsonCodec::encode(categories));
    m_settings.set(Settings::appProcessingOverrides, JsonCodec::encode(objectOf(appOverrides)));
    m_settings.set(Settings::disabledProcessingApps, JsonCodec::encode(QJsonArray::fromStringList(disabled)));
    m_settings.set(Settings::customAppAssignments, JsonCodec::encode(assignments));
    m_settings.set(Settings::customApps, JsonCodec::encode(apps));
    m_settings.set(Settings::urlPatternSettings, JsonCodec::encode(patterns));
    m_settings.set(Settings::urlProcessingOverrides, JsonCodec::encode(objectOf(urlOverrides)));
    emit changed();
}

void TextProcessingSettings::ensureCategoryDefaults()
{
    for (AppCategory c : AppCategories::allCases())
        if (!categorySettings.contains(c))
            categorySettings.insert(c, AppPersonalization::categoryDefault(c));
    save();
}

AppCategory TextProcessingSettings::category(const QString& bundleId) const
{
    if (const auto it = customAppAssignments.constFind(bundleId); it != customAppAssignments.constEnd())
        return *it;
    if (const auto known = KnownApp::lookup(bundleId))
        return known->category;
    return AppCategory::other;
}

std::optional<AppPersonalization> TextProcessingSettings::settings(const QString& bundleId) const
{
    if (disabledApps.contains(bundleId))
        return std::nullopt;
    if (const auto it = appOverrides.constFind(bundleId); it != appOverrides.constEnd())
        return *it;
    if (const auto it = categorySettings.constFind(category(bundleId)); it != categorySettings.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<AppPersonalization> TextProcessingSettings::effectiveSettings(const QString& bundleId,
                                                                             const std::optional<QString>& url) const
{
    if (disabledApps.contains(bundleId))
        return std::nullopt;
    if (!url)
        return settings(bundleId);
    // Overrides in key order, so the choice among several matching keys is stable.
    QStringList keys = urlOverrides.keys();
    keys.sort();
    for (const QString& key : keys) {
        URLPattern rule;
        rule.pattern = key;
        if (rule.matches(*url))
            return urlOverrides.value(key);
    }
    if (const auto p = urlPattern(*url)) {
        if (const auto it = categorySettings.constFind(p->category); it != categorySettings.constEnd())
            return *it;
        return std::nullopt;
    }
    return settings(bundleId);
}

bool TextProcessingSettings::isProcessingEnabled(const QString& bundleId) const
{
    const auto s = settings(bundleId);
    return s && s->isEnabled;
}

std::optional<URLPattern> TextProcessingSettings::urlPattern(const QString& url) const
{
    for (const URLPattern& p : urlPatterns)
        if (p.matches(url))
            return p;
    return std::nullopt;
}

QList<URLPattern> TextProcessingSettings::patternsInCategory(AppCategory category) const
{
    QList<URLPattern> out;
    for (const URLPattern& p : urlPatterns)
        if (p.category == category)
            out.append(p);
    return out;
}

void TextProcessingSettings::updateURLPattern(const URLPattern& pattern)
{
    for (URLPattern& p : urlPatterns) {
        if (p.id == pattern.id) {
            p = pattern;
            save();
            return;
        }
    }
}

void TextProcessingSettings::moveURLPattern(const QUuid& id, AppCategory category)
{
    for (URLPattern& p : urlPatterns) {
        if (p.id == id) {
            p.category = category;
            save();
            return;
        }
    }
}

void TextProcessingSettings::removeURLPattern(const QUuid& id)
{
    urlPatterns.removeIf([&](const URLPattern& p) { return p.id == id; });
    save();
}

void TextProcessingSettings::addCustomApp(const QString& bundleId, const QString& name, AppCategory category)
{
    const bool known = std::any_of(customApps.begin(), customApps.end(), [&](const CustomApp& a) { return a.id == bundleId; });
    if (!known)
        customApps.append(CustomApp{bundleId, name, QStringLiteral("app.fill")});
    customAppAssignments.insert(bundleId, category);
    save();
}

void TextProcessingSettings::removeCustomApp(const QString& bundleId)
{
    customApps.removeIf([&](const CustomApp& a) { return a.id == bundleId; });
    customAppAssignments.remove(bundleId);
    save();
}

QList<AppInfo> TextProcessingSettings::appsInCategory(AppCategory wanted) const
{
    QList<AppInfo> rows;
    for (const KnownApp& app : KnownApp::all())
        if (category(app.id) == wanted)
            rows.append(AppInfo{app.id, app.name, app.icon, false, customAppAssignments.contains(app.id)});
    for (const CustomApp& app : customApps)
        if (category(app.id) == wanted)
            rows.append(AppInfo{app.id, app.name, app.icon, true, false});
    std::stable_sort(rows.begin(), rows.end(), [](const AppInfo& a, const AppInfo& b) { return a.name < b.name; });
    return rows;
}

QStringList TextProcessingSettings::recentDictationSamples() const
{
    // Stored as the text of a JSON array of strings; an earlier build stored a plain list.
    if (const auto text = m_settings.lookup(Settings::recentDictationSamples)) {
        const auto array = JsonCodec::decodeArray(text->toUtf8());
        if (!array)
            return {};
        QStringList out;
        for (const QJsonValue& v : *array) {
            if (!v.isString())
                return {};
            out.append(v.toString());
        }
        return out;
    }
    return m_settings.value(Settings::recentDictationSamplesAsList);
}

void TextProcessingSettings::setRecentDictationSamples(const QStringList& samples)
{
    m_settings.set(Settings::recentDictationSamples, QString::fromUtf8(JsonCodec::encode(QJsonArray::fromStringList(samples))));
}

void TextProcessingSettings::addDictationSample(const QString& text)
{
    if (TextUnits::graphemeCount(text) < 15)
        return;
    QStringList samples = recentDictationSamples();
    samples.append(text);
    while (samples.size() > maxDictationSamples)
        samples.removeFirst();
    setRecentDictationSamples(samples);
}

#include "moc_TextProcessingSettings.cpp"
