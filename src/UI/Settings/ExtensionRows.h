#pragma once
// The rows of the Extensions tab: an installed extension (expands to example voice phrases, a
// quick-use address field for download tools and the homepage), a catalogue entry that can be
// installed, and a tool found on the system. Rows call no service: the tab passes the actions in
// and tells each row whether its extension is busy.

#include "Server/ExtensionManifest.h"

#include <QFrame>
#include <QUrl>
#include <expected>
#include <functional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QProgressBar;
class SettingsStore;

namespace ExtensionRowText {
/// Capability ids as display names (unknown ids as they are), joined with ", ".
QString capabilityListText(const QStringList& capabilities);
/// The example phrases of an installed extension.
QStringList voiceCommands(const Extension& ext);
/// The homepage link's text ("https://" removed everywhere); none when there is no usable address.
std::optional<QString> homepageLinkText(const std::optional<QString>& homepage);
/// A quick-use text as a web address: only http and https with a host are accepted.
std::expected<QUrl, QString> quickUseAddress(const QString& text);
/// What the row says after a valid address: nothing in the app takes it yet.
QString quickUseUnhandledMessage();
}

/// A row's clickable surface with the faint background while the pointer is over it.
class HoverFrame : public QFrame {
    Q_OBJECT
public:
    explicit HoverFrame(QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hovered = false;
};

class ExtensionRow : public QFrame {
    Q_OBJECT
public:
    ExtensionRow(const Extension& ext, bool isUpdating, std::function<void()> onUpdate, std::function<void()> onUninstall,
                 SettingsStore& settings, QWidget* parent = nullptr);

    const Extension& ext() const { return m_ext; }
    bool isUpdating() const { return m_isUpdating; }
    void setUpdating(bool updating);
    bool isExpanded() const { return m_isExpanded; }
    void toggleExpanded();
    HoverFrame* header() const { return m_header; }
    QWidget* details() const { return m_details; }
    QLineEdit* quickUseField() const { return m_customURL; }
    QPushButton* processButton() const { return m_process; }
    QLabel* quickUseMessage() const { return m_quickUseMessage; }
    QPushButton* updateButton() const { return m_update; }
    QPushButton* uninstallButton() const { return m_uninstall; }
    QWidget* progress() const { return m_progress; }
    /// The uninstall confirmation while it is shown.
    QMessageBox* uninstallConfirmation() const { return m_confirm; }
    /// "v1.2" for a release number; a word such as "system" as it stands.
    static QString versionText(const QString& version);

private:
    void buildDetails(SettingsStore& settings);
    void process();

    Extension m_ext;
    bool m_isUpdating;
    std::function<void()> m_onUpdate;
    std::function<void()> m_onUninstall;
    bool m_isExpanded = false;
    HoverFrame* m_header = nullptr;
    QLabel* m_chevron = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_uninstall = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_details = nullptr;
    QLineEdit* m_customURL = nullptr;
    QPushButton* m_process = nullptr;
    QLabel* m_quickUseMessage = nullptr;
    QMessageBox* m_confirm = nullptr;
};

class AvailableExtensionRow : public HoverFrame {
    Q_OBJECT
public:
    AvailableExtensionRow(const ExtensionManifest& catalog, bool isInstalling, std::function<void()> onInstall, QWidget* parent = nullptr);
    const ExtensionManifest& catalog() const { return m_catalog; }
    QPushButton* installButton() const { return m_install; }
    QWidget* progress() const { return m_progress; }
    void setInstalling(bool installing);
    /// "Built-in", "System package" (a tool from the distribution's packages, nothing to
    /// download) or "Download".
    static QString sourceWord(const ExtensionManifest& catalog);

private:
    ExtensionManifest m_catalog;
    QPushButton* m_install = nullptr;
    QWidget* m_progress = nullptr;
};

class SystemToolRow : public HoverFrame {
    Q_OBJECT
public:
    SystemToolRow(const QString& name, const QString& path, const QStringList& capabilities, QWidget* parent = nullptr);
    QString name() const { return m_name; }
    QString path() const { return m_path; }
    /// The symbol of the row: the catalogue entry's icon for a catalogue id, else "terminal".
    static QString iconFor(const QString& name);

private:
    QString m_name;
    QString m_path;
};
