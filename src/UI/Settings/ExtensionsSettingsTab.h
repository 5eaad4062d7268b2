#pragma once
// The Extensions tab (no sidebar row): the installed extensions, the tools found on the system,
// the catalogue entries not installed yet by category, install / update / uninstall / rescan
// with one outcome alert, the automatic-update switch, the local WebSocket port, and the
// extensions folder with its size. All extension work is the shared ExtensionsManager's.

#include "Server/ExtensionManifest.h"
#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QHash>
#include <QLocale>
#include <optional>

class AvailableExtensionRow;
class ExtensionRow;
class ExtensionsManager;
class QMessageBox;

class ExtensionsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    static constexpr qint64 defaultPort = 52853;

    struct SystemTool {
        QString name;
        QString path;
        QStringList capabilities;
        bool operator==(const SystemTool&) const = default;
    };
    /// The tool lookup the lists use (a name to its executable, or none).
    using ToolFinder = std::function<std::optional<QString>(const QString& name)>;

    explicit ExtensionsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    ExtensionsSettingsTab(const SettingsContext& context, ExtensionsManager& manager, QWidget* parent = nullptr);

    /// yt-dlp, then ffmpeg, when found on the system and not installed as an extension.
    static QList<SystemTool> systemTools(const ToolFinder& find, const QStringList& installedIds);
    /// A category's catalogue entries without the installed ones and without the system-found yt-dlp / ffmpeg.
    static QList<ExtensionManifest> catalogueEntries(ExtensionCategory category, const ToolFinder& find, const QStringList& installedIds);
    /// What the caption under the port says a local program can do.
    static QString portCaptionText();
    /// A port typed in `locale`'s number format: the port, or why it is refused.
    static std::expected<int, QString> parsePort(const QString& text, const QLocale& locale = QLocale());

    const std::optional<QString>& isInstallingExtension() const { return m_isInstallingExtension; }
    bool showUpdateAlert() const { return m_showUpdateAlert; }
    QString updateAlertMessage() const { return m_updateAlertMessage; }
    QMessageBox* updateAlert() const { return m_alert; }
    ExtensionRow* installedRow(const QString& id) const { return m_installedRows.value(id); }
    AvailableExtensionRow* availableRow(const QString& id) const { return m_availableRows.value(id); }
    QLineEdit* portField() const { return m_port; }
    QLabel* portMessage() const { return m_portMessage; }

    void install(const ExtensionManifest& entry);
    void update(const Extension& ext);
    void uninstall(const Extension& ext);
    void rescan();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildLists();
    /// Redraws the lists with the tools found last.
    void drawLists();
    /// Looks for the known tools on the work pool; the lists are drawn again if that changed them.
    void lookForTools();
    void setInstalling(std::optional<QString> id);
    void presentAlert(const QString& message);
    void commitPort();
    void showStoredPort();

    ExtensionsManager& m_manager;
    SettingsContext m_context;
    QWidget* m_lists = nullptr;
    QHash<QString, std::optional<QString>> m_foundTools; ///< by the last look; empty before it
    bool m_toolsKnown = false;
    bool m_lookingForTools = false;
    bool m_lookAgain = false;
    QLabel* m_totalSize = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_portMessage = nullptr;
    QMessageBox* m_alert = nullptr;
    QHash<QString, ExtensionRow*> m_installedRows;
    QHash<QString, AvailableExtensionRow*> m_availableRows;
    std::optional<QString> m_isInstallingExtension;
    bool m_showUpdateAlert = false;
    QString m_updateAlertMessage;
};
