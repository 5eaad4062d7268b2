#pragma once
// Per-app and per-category processing settings, as far as dictation reads them: which category
// an app belongs to, the personalization that applies to it, whether language-model processing
// is on for it, and the recent writing samples. The settings screens that edit the categories,
// the per-app overrides and the web-address patterns build on this.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "TextProcessing/AppCategory.h"

class SettingsStore;

enum class TextProcessingMode { none, grammarOnly, grammarAndTone, fullRewrite, customPrompt };
enum class TonePreference { casual, friendly, professional, formal, concise, technical };
QString displayName(TextProcessingMode mode);
QString displayName(TonePreference tone);

struct AppPersonalization {
    bool isEnabled = false;
    bool useContext = false;
    TextProcessingMode processingMode = TextProcessingMode::none;
    std::optional<QString> customPrompt;
    TonePreference tonePreference = TonePreference::professional;
};

struct URLPattern {
    QString pattern;
    AppCategory category = AppCategory::other;
    bool isEnabled = true;
};

class TextProcessingSettings : public QObject {
    Q_OBJECT
public:
    explicit TextProcessingSettings(SettingsStore* settings = nullptr, QObject* parent = nullptr);
    static TextProcessingSettings& shared();

    /// "autoProcessByApp", true when absent.
    bool autoProcessByApp() const;
    QHash<AppCategory, AppPersonalization> categorySettings;
    QHash<QString, AppPersonalization> appSettings;   ///< per-app overrides by bundle id
    QHash<QString, AppCategory> customAssignments;     ///< per-app category by bundle id
    QList<URLPattern> urlPatterns;

    AppCategory category(const QString& bundleId) const;
    std::optional<AppPersonalization> settings(const QString& bundleId) const;
    std::optional<AppPersonalization> effectiveSettings(const QString& bundleId, const QString& url) const;
    std::optional<URLPattern> urlPattern(const QString& url) const;
    bool isProcessingEnabled(const QString& bundleId) const;

    /// Keeps a dictated text as a writing sample: under 15 characters ignored, the last 30 kept
    /// (setting "recentDictationSamples").
    void addDictationSample(const QString& text);
    QStringList recentDictationSamples() const;

private:
    SettingsStore& m_settings;
};
