#pragma once
// Command-line extensions: the built-in catalogue of tools the assistant can use, and the
// records of the installed ones. On Linux an entry wraps a tool of the system (its Debian
// package is named when it is missing); the macOS tools have Linux stand-ins; one entry may
// also be downloaded, and only with a SHA-256 pin.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

enum class ExtensionCategory { mediaProcessing, documentProcessing, fileSystem, productivity, advanced };
QString rawValue(ExtensionCategory category);
std::optional<ExtensionCategory> extensionCategoryFromRaw(const QString& raw);

enum class ExtensionSafetyLevel { safe, medium, advanced };
QString rawValue(ExtensionSafetyLevel level);
std::optional<ExtensionSafetyLevel> extensionSafetyLevelFromRaw(const QString& raw);

struct ExtensionManifest {
    QString id;
    QString name;
    QString description;
    QString version;
    QString license;
    std::optional<QString> licenseUrl;
    std::optional<QString> updateUrl;
    std::optional<QString> homepageUrl;
    QStringList capabilities;
    ExtensionSafetyLevel safetyLevel = ExtensionSafetyLevel::safe;
    ExtensionCategory category = ExtensionCategory::advanced;

    // How it is provided here.
    QString systemTool;                       ///< the executable it wraps
    QString debianPackage;                    ///< the package that provides `systemTool`
    std::optional<QString> unavailableReason; ///< set when it cannot exist on Linux
    QString downloadUrl;                      ///< an upstream release that may be downloaded
    QString downloadSha256;                   ///< its pin; no pin, no download
    QString updateScript;                     ///< the update script's exact text (run with /bin/bash)

    static const QList<ExtensionManifest>& builtInCatalog();
    static QList<ExtensionManifest> entries(ExtensionCategory category);
    static std::optional<ExtensionManifest> find(const QString& id);
    /// The display name of a capability id; none for ids it does not know.
    static std::optional<QString> toolDisplayName(const QString& capability);

    QJsonObject toJson() const;
    static std::expected<ExtensionManifest, QString> fromJson(const QJsonObject& object);
};

/// An installed extension, as its folder's "manifest.json" describes it.
struct Extension : ExtensionManifest {
    bool isEnabled = true;
    QString executable; ///< absolute path of the tool it runs
    QString folder;

    QJsonObject toJson() const;
    static std::expected<Extension, QString> fromJson(const QJsonObject& object);
};
