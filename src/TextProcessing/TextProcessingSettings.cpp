#include "TextProcessing/TextProcessingSettings.h"

#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"

QString displayName(TextProcessingMode mode)
{
    switch (mode) {
    case TextProcessingMode::none: return QStringLiteral("None");
    case TextProcessingMode::grammarOnly: return QStringLiteral("Grammar Only");
    case TextProcessingMode::grammarAndTone: return QStringLiteral("Grammar & Tone");
    case TextProcessingMode::fullRewrite: return QStringLiteral("Full Rewrite");
    case TextProcessingMode::customPrompt: return QStringLiteral("Custom Prompt");
    }
    return {};
}

QString displayName(TonePreference tone)
{
    switch (tone) {
    case TonePreference::casual: return QStringLiteral("Casual");
    case TonePreference::friendly: return QStringLiteral("Friendly");
    case TonePreference::professional: return QStringLiteral("Professional");
    case TonePreference::formal: return QStringLiteral("Formal");
    case TonePreference::concise: return QStringLiteral("Concise");
    case TonePreference::technical: return QStringLiteral("Technical");
    }
    return {};
}

TextProcessingSettings::TextProcessingSettings(SettingsStore* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings ? *settings : SettingsStore::shared())
{
}

TextProcessingSettings& TextProcessingSettings::shared()
{
    return SharedRegistry::get<TextProcessingSettings>();
}

bool TextProcessingSettings::autoProcessByApp() const
{
    return m_settings.boolOr(QStringLiteral("autoProcessByApp"), true);
}

AppCategory TextProcessingSettings::category(const QString& bundleId) const
{
    return customAssignments.value(bundleId, AppCategory::other);
}

std::optional<AppPersonalization> TextProcessingSettings::settings(const QString& bundleId) const
{
    if (const auto it = appSettings.constFind(bundleId); it != appSettings.constEnd())
        return *it;
    if (const auto it = categorySettings.constFind(category(bundleId)); it != categorySettings.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<URLPattern> TextProcessingSettings::urlPattern(const QString& url) const
{
    QString address = url;
    if (const int scheme = address.indexOf(QLatin1String("://")); scheme >= 0)
        address = address.mid(scheme + 3);
    const QString host = address.section(QLatin1Char('/'), 0, 0).toLower();
    for (const auto& p : urlPatterns) {
        if (!p.isEnabled)
            continue;
        QString pattern = p.pattern.toLower();
        if (const int scheme = pattern.indexOf(QLatin1String("://")); scheme >= 0)
            pattern = pattern.mid(scheme + 3);
        while (pattern.endsWith(QLatin1Char('/')))
            pattern.chop(1);
        if (pattern.startsWith(QLatin1String("*."))) {
            const QString base = pattern.mid(2);
            if (host == base || host.endsWith(QLatin1Char('.') + base))
                return p;
        } else if (address.toLower().startsWith(pattern)) {
            return p;
        }
    }
    return std::nullopt;
}

std::optional<AppPersonalization> TextProcessingSettings::effectiveSettings(const QString& bundleId, const QString& url) const
{
    if (const auto p = urlPattern(url)) {
        if (const auto it = categorySettings.constFind(p->category); it != categorySettings.constEnd())
            return *it;
    }
    return settings(bundleId);
}

bool TextProcessingSettings::isProcessingEnabled(const QString& bundleId) const
{
    const auto s = settings(bundleId);
    return s && s->isEnabled;
}

QStringList TextProcessingSettings::recentDictationSamples() const
{
    return m_settings.stringListValue(QStringLiteral("recentDictationSamples")).value_or(QStringList());
}

void TextProcessingSettings::addDictationSample(const QString& text)
{
    if (text.size() < 15)
        return;
    QStringList samples = recentDictationSamples();
    samples.append(text);
    while (samples.size() > 30)
        samples.removeFirst();
    m_settings.setStringList(QStringLiteral("recentDictationSamples"), samples);
}
