#pragma once
// The main window's Canvas tab: every note that has a classic canvas (not those in the trash),
// newest first, searched by the canvas's or the note's title (case and accents ignored); the
// outline of the selected one (20 sections, three previews each); and "New Canvas", which makes
// a note with an empty canvas and opens it. A row opens its canvas's window.

#include "Store/Meeting.h"
#include "Study/Records/TranscriptionDynamicCanvas.h"
#include "UI/Canvas/CanvasScreenServices.h"

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

/// One row of the list: the canvas's title, the note's date and the counts.
class CanvasRowView : public QAbstractButton {
    Q_OBJECT
public:
    CanvasRowView(const Meeting& note, QWidget* parent = nullptr);
    static QString displayTitle(const Meeting& note);
    /// "3 shells", "1 block": the count and the word that fits it.
    static QString countText(qsizetype count, const QString& word);
    static QString dateText(const QDateTime& date);
    qint64 persistentId() const { return m_persistentId; }
    void setSelected(bool selected);
    QStringList texts() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_persistentId;
    bool m_selected = false;
};

/// One top-level shell in the outline: its title, its count and the first three previews.
class ShellOutlineRow : public QWidget {
    Q_OBJECT
public:
    ShellOutlineRow(const TranscriptionDynamicCanvas::CanvasNode& shell, const std::optional<TranscriptionDynamicCanvas>& canvas, QWidget* parent = nullptr);
    /// A preview: the first 80 characters, and "…" when there are more.
    static QString preview(const QString& content);
    QStringList texts() const;
};

/// The selected note: its title, "Open Canvas", the outline and "Open in Canvas".
class CanvasDetailPane : public QWidget {
    Q_OBJECT
public:
    CanvasDetailPane(const Meeting& note, std::function<void()> onOpenCanvas, QWidget* parent = nullptr);
    QStringList outlineTexts() const;
};

class CanvasLibraryView : public QWidget {
    Q_OBJECT
public:
    explicit CanvasLibraryView(CanvasScreenServices services, QWidget* parent = nullptr);

    /// The listed notes, in order.
    std::vector<Meeting> filteredNotes() const;
    QString searchText() const;
    void setSearchText(const QString& text);
    std::optional<qint64> selected() const { return m_selected; }
    void select(const std::optional<qint64>& persistentId);
    void openCanvas(const Meeting& note);
    void createNewCanvas();
    QList<CanvasRowView*> rows() const { return m_rows; }
    QString footerText() const;
    CanvasDetailPane* detailPane() const;
    QWidget* emptyListState() const { return m_emptyList; }
    QWidget* emptyDetailState() const { return m_emptyDetail; }

private:
    void rebuild();
    void rebuildDetail();

    CanvasScreenServices m_services;
    std::optional<qint64> m_selected;
    QLineEdit* m_search = nullptr;
    QAbstractButton* m_clearSearch = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_emptyList = nullptr;
    QLabel* m_footer = nullptr;
    QVBoxLayout* m_detailColumn = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_emptyDetail = nullptr;
    QList<CanvasRowView*> m_rows;
};
