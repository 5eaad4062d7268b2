#pragma once
// Pieces the list screens share (the Library, Projects, Dictionary and Snippets tabs and their
// sheets): a borderless symbol button, the search box, a card that follows the pointer, the
// empty state with its accent-gradient symbol, the explanation banner with a close button, a
// capsule of text, and the editing sheet with Cancel, its title and Save.

#include "UI/Kit/ScreenWidgets.h"

#include <QDialog>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QUuid>
#include <QToolButton>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace ListScreen {
/// `name` drawn with the accent gradient (the accent colour to its shifted second stop).
QPixmap gradientSymbol(const QString& name, int size);
/// A label showing `gradientSymbol`.
QLabel* gradientSymbolLabel(const QString& name, int size, QWidget* parent = nullptr);
/// The row of a tab's title (28 pt bold) and, after a stretch, `trailing`.
QWidget* titleRow(const QString& title, const QList<QWidget*>& trailing, QWidget* parent);
/// Fills `widget` with the window background colour.
void fillWithBackground(QWidget* widget);
/// Shows `sheet` over the main window (window-modal, deleted when closed).
void presentSheet(QDialog* sheet);
/// Raises `open` when it is shown; else shows the sheet `make` gives and keeps it in `open`.
template <class Sheet, class Make>
void presentOnce(QPointer<Sheet>& open, Make make)
{
    if (open) {
        open->raise();
        return;
    }
    Sheet* sheet = make();
    open = sheet;
    presentSheet(sheet);
}
/// Hides `widget` while keeping its room in the layout (buttons shown while hovered).
void hideKeepingRoom(QWidget* widget);
/// A flat text button's look in `color` (Save, Done).
QString textButtonStyle(const QColor& color);
/// The time of day in the locale's short form, without seconds ("3:45 PM", "15:45").
QString shortTime(const QTime& time, const QLocale& locale = QLocale());
/// `text` wrapped at `width` into at most `maxLines` lines (0: no limit), the last one cut with
/// "…" when more would follow.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines);
}

/// A plain-text label whose shown text depends on its width: it lays its text out again at every
/// resize (`refit`), is as tall as that text at a width, and never less than one line.
class RefittingLabel : public QLabel {
public:
    using QLabel::QLabel;
    bool hasHeightForWidth() const override { return true; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    virtual void refit() = 0;
};

/// A label that wraps its text at its width into at most `maxLines` lines (0: as many as it
/// needs), cutting the last one at its end; its whole text is its tooltip when cut.
class LineClampLabel : public RefittingLabel {
public:
    LineClampLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    void setMaxLines(int maxLines);
    int maxLines() const { return m_maxLines; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void refit() override;

private:
    QString m_full;
    int m_maxLines;
};

/// A flat button showing a symbol; its tooltip and accessible name say what it does.
class SymbolToolButton : public QToolButton {
    Q_OBJECT
public:
    SymbolToolButton(const QString& symbol, const QColor& color, int iconSize, const QString& name, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, const QColor& color);
    QString symbolName() const { return m_symbol; }

private:
    QString m_symbol;
};

/// A rounded box with the magnifying glass and a borderless text field, and (when asked for) a
/// clear button that shows while the field holds text.
class SearchField : public Card {
    Q_OBJECT
public:
    SearchField(const QString& placeholder, bool withClearButton, const QColor& fill, qreal radius, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }

signals:
    void textChanged(const QString& text);

private:
    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
};

/// A rounded card filled with `normal`, and with the hover highlight while the pointer is over it.
class HoverCard : public Card {
    Q_OBJECT
public:
    explicit HoverCard(const QColor& normal, qreal radius, QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    /// Sets the hover state as the pointer does (tests, keyboard focus).
    void setHovered(bool hovered);

signals:
    void hoverChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_normal;
    bool m_hovered = false;
};

/// A record's row of a list screen: its content on a card that follows the pointer, with the
/// symbol buttons that show only while the pointer is over it (they keep their room while
/// hidden, so the row does not jump under the pointer).
class HoverRow : public QWidget {
    Q_OBJECT
public:
    bool isHovered() const { return m_card->isHovered(); }
    void setHovered(bool hovered) { m_card->setHovered(hovered); }

protected:
    /// The card in `fill` with corners of `radius`, laid out as a row with `margins` and `spacing`.
    HoverRow(const QColor& fill, qreal radius, QMargins margins, int spacing, QWidget* parent);
    HoverCard* card() const { return m_card; }
    QHBoxLayout* cardRow() const { return m_row; }
    /// A button of `symbol` named `name`, hidden until the row asks for it; `pressed` when clicked.
    SymbolToolButton* hoverButton(const QString& symbol, const QColor& color, int size, const QString& name, std::function<void()> pressed,
                                  QWidget* parent);
    /// Shows the record, and the hover buttons as the hover says.
    virtual void refresh() = 0;

private:
    HoverCard* m_card = nullptr;
    QHBoxLayout* m_row = nullptr;
};

/// A `HoverRow` edited in place: the record as shown with Edit and Delete (while hovered), or
/// its fields with Save and Cancel. Subclasses fill the two pages before `finishPages`.
class InlineEditRow : public HoverRow {
    Q_OBJECT
public:
    bool isEditing() const { return m_editing; }
    void beginEditing();
    void saveEditing();
    void cancelEditing();

    SymbolToolButton* editButton() const { return m_edit; }
    SymbolToolButton* deleteButton() const { return m_delete; }
    SymbolToolButton* saveButton() const { return m_save; }
    SymbolToolButton* cancelButton() const { return m_cancel; }

protected:
    /// `noun` names the buttons ("Edit Entry", "Save Tag", ...), drawn at `iconSize`.
    InlineEditRow(const QColor& fill, qreal radius, QMargins margins, int spacing, const QString& noun, int iconSize, std::function<void()> onDelete,
                  QWidget* parent);
    QHBoxLayout* displayRow() const { return m_displayRow; }
    QHBoxLayout* editRow() const { return m_editRow; }
    QWidget* displayPage() const;
    QWidget* editPage() const;
    QStackedWidget* pages() const { return m_modes; }
    /// Puts the buttons after each page's content and the pages into the card.
    void finishPages();
    /// Puts the record into the fields; gives back the field that takes the focus.
    virtual QWidget* fillEditor() = 0;
    /// Hands on the record as the fields have it (the row shows the stored record again).
    virtual void commitEditor() = 0;
    /// Shows the record.
    virtual void showRecord() = 0;
    void refresh() final;

private:
    int m_iconSize;
    QString m_noun;
    std::function<void()> m_onDelete;
    bool m_editing = false;
    QStackedWidget* m_modes = nullptr;
    QHBoxLayout* m_displayRow = nullptr;
    QHBoxLayout* m_editRow = nullptr;
    SymbolToolButton* m_edit = nullptr;
    SymbolToolButton* m_delete = nullptr;
    SymbolToolButton* m_save = nullptr;
    SymbolToolButton* m_cancel = nullptr;
};

/// The centred empty state: the symbol in the accent gradient, a heading and a text.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& symbol, int symbolSize, const QString& heading, const QString& text, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column = nullptr;
};

/// The explanation banner of an empty list: accent at 10 % behind, an outline at 30 %, the
/// sparkles, a title, a close button and a text; callers add their examples to `body()`.
class ExamplesBanner : public QWidget {
    Q_OBJECT
public:
    ExamplesBanner(const QString& title, const QString& text, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }
    QToolButton* closeButton() const { return m_close; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_body = nullptr;
    QToolButton* m_close = nullptr;
};

/// A text on a rounded fill: badges, chips.
class Capsule : public QLabel {
public:
    Capsule(const QString& text, const QFont& font, const QColor& textColor, const QColor& fill, QMargins padding, qreal radius = -1,
            QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    qreal m_radius;
};

/// A sheet over the main window: a header bar (Cancel, the title, Save) on the control
/// background, a divider and the form. Save is shown in the accent colour while enabled and
/// dimmed while not; pressing it emits `saveRequested` (the sheet closes itself afterwards
/// through `accept`). Return in a field neither saves nor closes the sheet.
class EditorSheet : public QDialog {
    Q_OBJECT
public:
    EditorSheet(const QString& title, QSize size, QWidget* parent = nullptr);
    QVBoxLayout* form() const { return m_form; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    void setSaveEnabled(bool enabled);
    /// Grows the sheet to the size its header and form need when that is more than asked for.
    void fitToContent();
    /// Why Save is disabled (its tooltip while disabled).
    void setSaveHint(const QString& hint);

signals:
    void saveRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* m_form = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_hint;
};

/// A labelled block of a sheet's form: the caption-font label above `control`.
QWidget* formBlock(const QString& label, QWidget* control, QWidget* parent);
/// A plain text field in a rounded box of the control background.
QLineEdit* boxedField(const QString& placeholder, QWidget* parent, qreal radius = 12);

class StyledButton;

/// The screen of the Dictionary and Snippets tabs: the title with "Add New", a search box, and a
/// scrolling column of the examples banner (while the store is empty and the banner was not
/// closed), then the rows of the records that pass the search, or "no matches", or the empty
/// state. Rows are kept by record id while their record stays listed, so an open edit and its
/// typed text survive changes of the store.
class RecordListScreen : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString searchPlaceholder;
        QString noMatches;
        QString emptySymbol;
        QString emptyHeading;
        QString emptyText;
    };
    RecordListScreen(const Texts& texts, QWidget* parent = nullptr);

    StyledButton* addButton() const { return m_add; }
    SearchField* searchField() const { return m_search; }
    QString searchText() const;
    /// The banner shown while the store is empty, until its close button is pressed.
    void setBanner(ExamplesBanner* banner);
    ExamplesBanner* banner() const { return m_banner; }
    bool showsBanner() const;
    bool showsNoMatches() const;
    bool showsEmptyState() const;
    /// The row of a record, or null while it is not listed.
    QWidget* rowWidget(const QUuid& id) const { return m_rows.value(id); }
    /// The rows in list order.
    QList<QWidget*> rowWidgets() const;
    template <class Row>
    QList<Row*> rowsAs() const
    {
        QList<Row*> out;
        for (QWidget* w : rowWidgets())
            out.append(static_cast<Row*>(w));
        return out;
    }

protected:
    /// Lists `filtered` (in order): keeps the rows of ids listed before (`update` refreshes
    /// them), makes the others with `make`, drops the rest.
    void showRows(const QList<QUuid>& filtered, bool storeEmpty, const std::function<QWidget*(const QUuid&, QWidget* parent)>& make,
                  const std::function<void(QWidget*, const QUuid&)>& update);
    /// `showRows` for records with an `id`: `make` makes the row of a record, `set` hands a kept
    /// row its record as stored now.
    template <class Record, class Row>
    void showRecords(const QList<Record>& shown, bool storeEmpty, const std::function<Row*(const Record&, QWidget* parent)>& make,
                     void (Row::*set)(const Record&))
    {
        QHash<QUuid, Record> byId;
        QList<QUuid> ids;
        for (const Record& r : shown) {
            if (!byId.contains(r.id))
                byId.insert(r.id, r);
            ids.append(r.id);
        }
        showRows(
            ids, storeEmpty, [&](const QUuid& id, QWidget* parent) -> QWidget* { return make(byId.value(id), parent); },
            [&](QWidget* row, const QUuid& id) { (static_cast<Row*>(row)->*set)(byId.value(id)); });
    }
    /// `showRecords` for a store's records, each row made as `Row(record, onUpdate, onDelete,
    /// parent)`: an update goes to `update`, a delete to `remove`.
    template <class Row, class Record>
    void showStoreRecords(const QList<Record>& shown, bool storeEmpty, std::function<void(const Record&)> update,
                          std::function<void(const Record&)> remove, void (Row::*set)(const Record&))
    {
        showRecords<Record, Row>(
            shown, storeEmpty,
            [update, remove](const Record& record, QWidget* parent) { return new Row(record, update, [remove, record] { remove(record); }, parent); },
            set);
    }
    /// Called when the search text changes.
    virtual void refresh() = 0;

private:
    StyledButton* m_add = nullptr;
    SearchField* m_search = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_rowsHost = nullptr;
    QLabel* m_noMatches = nullptr;
    QWidget* m_empty = nullptr;
    ExamplesBanner* m_banner = nullptr;
    bool m_bannerClosed = false;
    bool m_storeEmpty = true;
    QList<QUuid> m_order;
    QHash<QUuid, QWidget*> m_rows;
};
