#pragma once
// The built-in table of well-known apps and their categories, and the rows the settings screen
// lists under a category. Each app appears under its macOS bundle id and, beside it, under the
// desktop-file ids (and WM_CLASS names) the same app has on Linux, so real Linux apps land in
// their category.

#include <QList>
#include <QString>
#include <optional>

#include "TextProcessing/AppCategory.h"

struct KnownApp {
    QString id;   ///< bundle id or desktop-file id
    QString name;
    AppCategory category = AppCategory::other;
    std::optional<QString> icon;
    bool operator==(const KnownApp&) const = default;

    /// The table in its fixed order.
    static const QList<KnownApp>& all();
    /// The first row whose id equals `bundleId` exactly (case-sensitive).
    static std::optional<KnownApp> lookup(const QString& bundleId);
};

struct AppInfo {
    QString bundleId;
    QString name;
    std::optional<QString> icon;
    bool isCustom = false;
    bool isMoved = false;
    bool operator==(const AppInfo&) const = default;
};
