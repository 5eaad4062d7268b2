#pragma once
// Per-app, per-category and per-web-address processing settings: which category an app belongs
// to, the personalization that applies to a dictation target (app and, in a browser, the active
// tab's address), whether language-model processing is on for it, and the recent writing samples.
// The collections live in the settings store as compact JSON; a stored collection that reads
// only in part keeps what reads, and the unreadable original is kept aside under
// "<key>.unreadable" instead of being overwritten.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

#include "TextProcessing/AppCategory.h"
#include "TextProcessing/KnownApp.h"

class SettingsStore;

enum class TextProcessingMode { none, grammarOnly, grammarAndTone, fullRewrite, customPrompt };
enum class TonePreference { casual, friendly, professional, formal, concise, technical };
enum class EmojiMode { none, suggestOnly, autoAdd, generous };
enum class ImageGenerationMode { disabled, onRequest, autoDetect };
enum class GenmojiMode { disabled, onRequest };

/// The stored raw value, which is also the shown label.
QString displayName(TextProcessingMode mode);
QString displayName(TonePreference tone);
QString displayName(EmojiMode mode);
QString displayName(ImageGenerationMode mode);
QString displayName(GenmojiMode mode);

struct AppPersonalization {
    QUuid id = QUuid::createUuid();
    std::optional<QString> bundleId;
    AppCategory category = AppCategory::other;
    bool isEnabled = false;
    bool useContext = false;
    TextProcessingMode processingMode = TextProcessingMode::none;
    std::optional<QString> customPrompt;
    TonePreference tonePreference = TonePreference::professional;
    EmojiMode emojiMode = EmojiMode::none;
    ImageGenerationMode imageGenerationMode = ImageGenerationMode::disabled;
    GenmojiMode genmojiMode = GenmojiMode::disabled;
    bool operator==(const AppPersonalization&) const = default;

    /// The custom prompt, else the category's default instructions, plus the emoji instruction.
    QString effectivePrompt() const;
    static QString defaultPrompt(AppCategory category);
    /// The default setting of a category (fresh id).
    static AppPersonalization categoryDefault(AppCategory category);

    QJsonObject toJson() const;
    /// None when a required key is missing or a raw value matches no case.
    static std::optional<AppPersonalization> fromJson(const QJsonValue& value);
};

struct URLPattern {
    QUuid id = QUuid::createUuid();
    QString pattern;
    AppCategory category = AppCategory::other;
    std::optional<QString> label;
    bool isEnabled = true;
    bool operator==(const URLPattern&) const = default;

    /// Hosts compare without regard to case; "*.team.test" and "team.test" match the domain and
    /// every sub-domain, with or without a path; a pattern with a path matches by prefix.
    bool matches(const QString& url) const;

    QJsonObject toJson() const;
    static std::optional<URLPattern> fromJson(const QJsonValue& value);
};

struct CustomApp {
    QString id;
    QString name;
    std::optional<QString> icon;
    bool operator==(const CustomApp&) const = default;

    QJsonObject toJson() const;
    static std::optional<CustomApp> fromJson(const QJsonValue& value);
};

class TextProcessingSettings : public QObject {
    Q_OBJECT
public:
    static constexpr int maxDictationSamples = 30;
    /// Loads the collections and fills in the category defaults.
    explicit TextProcessingSettings(SettingsStore* settings = nullptr, QObject* parent = nullptr);
    static TextProcessingSettings& shared();

    // Values read from and written to the store each time.
    bool isEnabled() const;                 ///< "textProcessingEnabled", false
    void setEnabled(bool on);
    bool showProcessingPreview() const;     ///< "showProcessingPreview", false
    void setShowProcessingPreview(bool on);
    bool autoProcessByApp() const;          ///< "autoProcessByApp", true
    void setAutoProcessByApp(bool on);
    QString globalUserContext() const;      ///< "globalUserContext", ""
    void setGlobalUserContext(const QString& text);

    QHash<AppCategory, AppPersonalization> categorySettings;
    QHash<QString, AppPersonalization> appOverrides;
    QSet<QString> disabledApps;
    QHash<QString, AppCategory> customAppAssignments;
    QList<CustomApp> customApps;
    QList<URLPattern> urlPatterns;
    QHash<QString, AppPersonalization> urlOverrides;

    void load();
    void save();
    void ensureCategoryDefaults();

    AppCategory category(const QString& bundleId) const;
    std::optional<AppPersonalization> settings(const QString& bundleId) const;
    /// The setting of a dictation target; `url` is the browser's active-tab address.
    std::optional<AppPersonalization> effectiveSettings(const QString& bundleId, const std::optional<QString>& url) const;
    bool isProcessingEnabled(const QString& bundleId) const;
    std::optional<URLPattern> urlPattern(const QString& url) const;
    QList<URLPattern> patternsInCategory(AppCategory category) const;
    void updateURLPattern(const URLPattern& pattern);
    void moveURLPattern(const QUuid& id, AppCategory category);
    void removeURLPattern(const QUuid& id);
    void addCustomApp(const QString& bundleId, const QString& name, AppCategory category);
    void removeCustomApp(const QString& bundleId);
    QList<AppInfo> appsInCategory(AppCategory category) const;

    /// Keeps a dictated text of at least 15 characters as a writing sample (the last 30 kept,
    /// stored as a JSON array text under "recentDictationSamples").
    void addDictationSample(const QString& text);
    QStringList recentDictationSamples() const;
    void setRecentDictationSamples(const QStringList& samples);

signals:
    void changed();

private:
    SettingsStore& m_settings;
};
