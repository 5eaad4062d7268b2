#pragma once
// The main window's Extensions tab (no sidebar row: the View menu opens it): the installed
// extensions first, then the built-in catalogue's entries not installed yet, by category. Each
// is an expandable `ExtensionsTab::ExtensionRow`; the tab runs install, update and removal
// through the extensions manager and reports a failed install, and every update, in one alert.
// Every extension being installed or updated keeps its busy look until its own work ends.

#include "Server/ExtensionManifest.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <functional>

class ExtensionsManager;
class QLabel;
class QMessageBox;
class QVBoxLayout;
class StyledButton;

namespace ExtensionsTab {
class ExtensionRow;

struct CategorySection {
    ExtensionCategory category;
    QList<ExtensionManifest> manifests;
    int topInset; ///< 16, or 0 for media processing when nothing is installed
};

/// The catalogue's entries whose id no installed extension has (exact), in catalogue order.
QList<ExtensionManifest> availableManifests(const QList<ExtensionManifest>& catalogue, const QList<Extension>& installed);
/// One section per category with available entries, in category order.
QList<CategorySection> sections(const QList<ExtensionManifest>& available, bool nothingInstalled);
}

class ExtensionsView : public QWidget {
    Q_OBJECT
public:
    /// `openUrl` opens a row's link (unset: the desktop's handler).
    ExtensionsView(ExtensionsManager& manager, std::function<void(const QUrl&)> openUrl = {}, QWidget* parent = nullptr);
    ~ExtensionsView() override;

    /// The ids being installed or updated from this tab.
    const QSet<QString>& busyIds() const { return m_busy; }
    QString alertMessage() const { return m_alertMessage; }
    /// The result alert while it is shown.
    QMessageBox* alert() const;
    StyledButton* refreshButton() const { return m_refresh; }
    /// The rows shown, installed ones first; by id.
    QList<ExtensionsTab::ExtensionRow*> rows() const { return m_rows; }
    ExtensionsTab::ExtensionRow* installedRow(const QString& id) const;
    ExtensionsTab::ExtensionRow* catalogueRow(const QString& id) const;
    /// The section headers' titles in order ("Installed", "Media Processing", ...).
    QStringList sectionTitles() const { return m_sectionTitles; }
    QWidget* emptyState() const { return m_empty; }

    void install(const ExtensionManifest& manifest);
    void update(const Extension& extension);
    void remove(const Extension& extension);
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void presentAlert(const QString& message);

    ExtensionsManager& m_manager;
    std::function<void(const QUrl&)> m_openUrl;
    QSet<QString> m_busy;
    /// Expanded rows, as "installed:<id>" or "catalogue:<id>": a row keeps its state across
    /// redraws, and one that moves to another section starts collapsed.
    QSet<QString> m_expanded;
    quint64 m_appearance = 0;
    QString m_alertMessage;
    QPointer<QMessageBox> m_alert;
    StyledButton* m_refresh = nullptr;
    QWidget* m_lists = nullptr;
    QVBoxLayout* m_listsLayout = nullptr;
    QWidget* m_empty = nullptr;
    QList<ExtensionsTab::ExtensionRow*> m_rows;
    QStringList m_sectionTitles;
};
