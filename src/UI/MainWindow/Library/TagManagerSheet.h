#pragma once
// The tag manager: creates, renames, recolours and deletes the library's tags, writing each
// change to the tag store at once. Each tag is a `TagRow` that shows its dot and name, and while
// the pointer is over it edit and delete; edit mode has a name field, a colour menu, save and
// cancel. Rows keep their edit state while the list changes around them.

#include "UI/Kit/ListScreenWidgets.h"
#include "UI/MainWindow/Library/FileTag.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class LibraryMetadataManager;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class SymbolToolButton;

class TagRow : public InlineEditRow {
    Q_OBJECT
public:
    TagRow(const FileTag& tag, std::function<void(const FileTag&)> onUpdate, std::function<void()> onDelete, QWidget* parent = nullptr);

    const FileTag& tag() const { return m_tag; }
    /// Shows the stored tag (a rename or recolour made elsewhere); edit mode keeps its fields.
    void setTag(const FileTag& tag);
    QLineEdit* nameField() const { return m_nameField; }
    FileTagColor editedColor() const { return m_editedColor; }
    void setEditedColor(FileTagColor color);
    QToolButton* colorMenuButton() const { return m_colorMenu; }

private:
    QWidget* fillEditor() override;
    void commitEditor() override;
    void showRecord() override;

    FileTag m_tag;
    std::function<void(const FileTag&)> m_onUpdate;
    FileTagColor m_editedColor = FileTagColor::blue;
    QLabel* m_dot = nullptr;
    QLabel* m_name = nullptr;
    QLineEdit* m_nameField = nullptr;
    QToolButton* m_colorMenu = nullptr;
};

class TagManagerSheet : public QDialog {
    Q_OBJECT
public:
    explicit TagManagerSheet(LibraryMetadataManager& metadataManager, QWidget* parent = nullptr);

    QLineEdit* newTagNameField() const { return m_newName; }
    FileTagColor newTagColor() const { return m_newColor; }
    void setNewTagColor(FileTagColor color);
    QToolButton* newTagColorButton() const { return m_newColorButton; }
    SymbolToolButton* addButton() const { return m_add; }
    QList<TagRow*> rows() const;
    TagRow* row(const QUuid& id) const { return m_rows.value(id); }
    /// The empty state ("No tags yet") shows.
    bool showsEmptyState() const;
    /// The notice about a tag file that could not be read, when there was one.
    QLabel* notice() const { return m_notice; }

    /// Creates the tag named in the field with the chosen colour (the add button).
    void createTag();

    /// A 12-point dot of `color`, as the rows and menus show it.
    static QIcon colorDot(const QColor& color, int size = 12);
    /// The colour menu: one entry per colour, its dot and name; choosing one calls `chosen`.
    static QMenu* colorMenu(QWidget* parent, std::function<void(FileTagColor)> chosen);

private:
    void syncRows();
    void updateAddButton();

    LibraryMetadataManager& m_store;
    QLineEdit* m_newName = nullptr;
    FileTagColor m_newColor = FileTagColor::blue;
    QToolButton* m_newColorButton = nullptr;
    SymbolToolButton* m_add = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_notice = nullptr;
    QHash<QUuid, TagRow*> m_rows;
};
