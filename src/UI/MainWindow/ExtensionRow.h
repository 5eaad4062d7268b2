#pragma once
// One command-line extension on the main window's Extensions tab: an installed extension or a
// catalogue entry not installed yet. Collapsed it is one line (symbol, name, version, safety
// badge, short description); a click on that line shows the full description, the
// capabilities, a safety notice, the licence and source links and the action buttons. The row
// does no work: its buttons run the callbacks the tab gives it.
//
// The Settings window has extension rows of its own (their symbols fall back to the category's);
// these follow the main window's tables, in their own namespace.

#include "Server/ExtensionManifest.h"

#include <QColor>
#include <QFrame>
#include <QUrl>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class StyledButton;

namespace ExtensionsTab {

/// How a safety level is shown: the badge and the notice in the details.
struct SafetyLook {
    QString badgeText;
    QString symbol;
    QColor colour;
    QString notice; ///< empty: no notice
};

/// The small coloured capsule that names a safety level.
class SafetyLevelBadge : public QFrame {
    Q_OBJECT
public:
    static SafetyLook look(ExtensionSafetyLevel level);
    explicit SafetyLevelBadge(ExtensionSafetyLevel level, QWidget* parent = nullptr);
    ExtensionSafetyLevel level() const { return m_level; }
    QLabel* textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExtensionSafetyLevel m_level;
    QLabel* m_text = nullptr;
};

class ExtensionRow : public QFrame {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onInstall;
        std::function<void()> onUpdate;
        std::function<void()> onDelete;
        /// Opens a link's address (only http and https addresses become links).
        std::function<void(const QUrl&)> openUrl;
    };

    /// The symbol of the row by the extension's id, compared exactly.
    static QString iconName(const QString& id);
    /// Every symbol the tables name.
    static QStringList allSymbols();
    /// "pdf-to-text" -> "Pdf To Text": dashes become spaces, each word capitalised.
    static QString capabilityLabel(const QString& capability);
    /// The address of a link, when it is a web address (http or https, with a host).
    static std::optional<QUrl> linkAddress(const std::optional<QString>& address);
    /// "v1.2" for a release number; a word such as "system" as it stands.
    static QString versionText(const QString& version);

    /// Installed rows get the extension, catalogue rows the manifest.
    ExtensionRow(const std::optional<Extension>& extensionData, const std::optional<ExtensionManifest>& manifestData, bool isInstalled,
                 bool isInstalling, Callbacks callbacks, bool isExpanded = false, QWidget* parent = nullptr);

    QString id() const { return m_shown.id; }
    bool isInstalled() const { return m_installed; }
    bool isInstalling() const { return m_installing; }
    bool isExpanded() const { return m_expanded; }
    bool isHovered() const { return m_hovered; }
    void setExpanded(bool expanded);
    void toggleExpanded() { setExpanded(!m_expanded); }

    // Parts, for tests and the walk.
    QPushButton* header() const { return m_header; }
    QWidget* details() const { return m_details; }
    QLabel* checkMark() const { return m_check; }
    SafetyLevelBadge* badge() const { return m_badge; }
    QWidget* safetyNotice() const { return m_notice; }
    QStringList chips() const;
    /// The link blocks shown: "License", "Website", "Source".
    QStringList linkBlocks() const;
    QPushButton* link(const QString& block) const;
    StyledButton* installButton() const { return m_install; }
    StyledButton* updateButton() const { return m_update; }
    StyledButton* removeButton() const { return m_remove; }
    QWidget* busyIndicator() const { return m_busy; }

signals:
    void expandedChanged(bool expanded);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader(const ExtensionManifest& shown);
    QWidget* buildDetails(const ExtensionManifest& shown);

    ExtensionManifest m_shown;
    std::optional<QString> m_licenseUrl, m_homepageUrl, m_updateUrl;
    bool m_installed;
    bool m_installing;
    Callbacks m_callbacks;
    bool m_expanded = false;
    bool m_hovered = false;
    QPushButton* m_header = nullptr;
    QLabel* m_chevron = nullptr;
    QLabel* m_check = nullptr;
    SafetyLevelBadge* m_badge = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_notice = nullptr;
    QList<QLabel*> m_chips;
    QList<std::pair<QString, QWidget*>> m_links;
    StyledButton* m_install = nullptr;
    StyledButton* m_update = nullptr;
    StyledButton* m_remove = nullptr;
    QWidget* m_busy = nullptr;
};

}
