#pragma once
// The release notes sheet: the latest version's features (its label is the running version),
// the first release's, and what is coming. "View Full Changelog" opens the maker's changelog
// page and is hidden when the build sets no web site.

#include "UI/Kit/BuildInfo.h"

#include <QDialog>

class QLabel;
class QPushButton;

class WhatsNewView : public QDialog {
    Q_OBJECT
public:
    struct Feature {
        QString symbol;
        QString title;
        QString description;
    };
    struct Section {
        QString version;
        QString date;
        bool isLatest = false;
        QList<Feature> features;
    };
    /// The notes in display order; the first section carries `currentVersion`.
    static QList<Section> releaseNotes(const QString& currentVersion);
    static QStringList roadmap();

    explicit WhatsNewView(BuildInfo info, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    /// Null when the build sets no web site.
    QPushButton* changelogButton() const { return m_changelog; }

private:
    QLabel* m_version = nullptr;
    QPushButton* m_changelog = nullptr;
};
