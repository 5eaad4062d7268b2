#pragma once
// The built-in guide: a sidebar of seven sections (search box, rows, product and version at
// the bottom) beside the shown section. Search looks only inside the shown section: it
// highlights the first text that matches and scrolls to it, and never switches sections.

#include "UI/Kit/BuildInfo.h"

#include <QFrame>
#include <QStringList>
#include <QWidget>
#include <optional>

class HotkeyManager;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

enum class DocSection { gettingStarted, features, voiceCommands, settings, memoryManagement, models, licenses };

namespace DocSections {
QList<DocSection> all();
QString title(DocSection section);
/// Only an exact title gives a section.
std::optional<DocSection> fromTitle(const QString& title);
}

/// A titled card of the guide.
class DocCard : public QFrame {
    Q_OBJECT
public:
    DocCard(const QString& symbol, const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }
    /// Adds a wrapped paragraph.
    QLabel* addText(const QString& text);
    /// Adds one bullet line per item.
    void addBullets(const QStringList& items);

private:
    QVBoxLayout* m_content;
};

class DocumentationView : public QWidget {
    Q_OBJECT
public:
    DocumentationView(HotkeyManager& hotkeys, BuildInfo info, QWidget* parent = nullptr);

    DocSection selectedSection() const { return m_selected; }
    void selectSection(DocSection section);
    QPushButton* sectionButton(DocSection section) const;
    QLineEdit* searchField() const { return m_search; }
    QLabel* versionLabel() const { return m_version; }
    QSplitter* splitter() const { return m_splitter; }
    /// Every text the shown section holds, in order.
    QStringList shownTexts() const;
    /// The text the search last found in the shown section (empty when none).
    QString searchMatch() const { return m_match; }

signals:
    /// The Licenses section's "Report an Issue" (the app shows the report form).
    void reportIssueRequested();

private:
    void rebuild();
    QWidget* buildSection(DocSection section);
    void search(const QString& text);

    HotkeyManager& m_hotkeys;
    BuildInfo m_info;
    DocSection m_selected = DocSection::gettingStarted;
    QSplitter* m_splitter = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_searchStatus = nullptr;
    QList<QPushButton*> m_rows;
    QScrollArea* m_detail = nullptr;
    QString m_match;
};
