#pragma once
// One line of the Library list: the time of day, a timeline rule, the title (up to three lines)
// and a badge line, and while the pointer is over it the buttons Copy, Read Aloud and the menu
// (open, show in the file manager, add to a project, delete). A subtitle project or a note opens
// in its own tab and offers neither the file manager nor Delete: its tab deletes it, knowing what
// goes with it. The row paints its texts itself and makes its buttons the first time the pointer
// comes, so a long list builds quickly.
//
// Deleting asks first: "Delete Meeting?", "Delete File?", or for a listed folder "Delete
// Folder?" saying how many items go with it.

#include "UI/MainWindow/Library/LibraryFile.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ProjectManager;
class QMenu;
class QMessageBox;
class SymbolToolButton;

class LibraryFileRow : public QWidget {
    Q_OBJECT
public:
    /// What the row asks of the Library tab.
    struct Actions {
        std::function<void()> onOpen;
        std::function<void()> onShowInFinder;
        std::function<void()> onDelete;
        std::function<void()> onReadAloud; ///< empty: no read-aloud button
        std::function<void()> onCopy;
    };

    /// `title`: the item's display title; `hasPreview`: whether that title is its preview.
    LibraryFileRow(const LibraryFile& file, const QString& title, bool hasPreview, ProjectManager& projects, Actions actions,
                   QWidget* parent = nullptr);

    const LibraryFile& file() const { return m_file; }
    QString title() const { return m_title; }
    /// "MEETING", the extension in capitals, or none (a file with a preview).
    std::optional<QString> badge() const;
    QString timeText() const;
    bool isHovered() const { return m_hovered; }
    /// Sets the hover state as the pointer does.
    void setHovered(bool hovered);
    /// The row's height at `width`.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    /// The buttons shown while hovered, by tooltip ("Copy", "Read Aloud", "More").
    QList<SymbolToolButton*> buttons() const;
    /// The menu as it is now (its entries follow the projects).
    std::unique_ptr<QMenu> makeMenu();
    /// Opens the confirmation; `onDelete` runs from its "Delete" button only.
    void askToDelete();
    QMessageBox* deleteConfirmation() const;
    /// The confirmation's title and message for this item (a folder's counts what it holds).
    std::pair<QString, QString> deleteTexts() const;

    /// The title's lines at `width`: at most three, the third cut with "…" when more follow.
    static QStringList titleLines(const QString& title, const QFont& font, int width);
    static constexpr int kLeading = 16;
    static constexpr int kTimeWidth = 70;
    /// Where the title starts: after the time column, the rule and 16 points.
    static constexpr int kTextStart = kLeading + kTimeWidth + 1 + 16;
    /// Room kept at the trailing edge for the three buttons.
    static constexpr int kButtonsWidth = 3 * 28 + 2 * 4 + 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeButtons();
    void placeButtons();
    int textWidth(int width) const;

    LibraryFile m_file;
    QString m_title;
    bool m_hasPreview;
    ProjectManager& m_projects;
    Actions m_actions;
    bool m_hovered = false;
    QWidget* m_buttonBar = nullptr;
    QPointer<QMessageBox> m_confirm;
};
