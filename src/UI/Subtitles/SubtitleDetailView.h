#pragma once
// The editor of one subtitle project: its title (shown whole, edited in a field that opens on a
// click and is saved on Return), its duration, segment count and source, its generation progress
// while it is processed, its segments (each text shown whole beside its start and end time,
// edited one at a time, and deletable), and the export bar (SRT, VTT, ASS or JSON). Every change
// is written to the store as a whole new copy of the project.

#include "Subtitles/SubtitleExport.h"
#include "Subtitles/SubtitleProject.h"

#include <QUuid>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class StyledButton;
class SubtitleGenerator;
class SubtitleStorage;

class SubtitleDetailView : public QWidget {
    Q_OBJECT
public:
    SubtitleDetailView(SubtitleStorage& storage, SubtitleGenerator* generator, QWidget* parent = nullptr);

    void setProject(const QUuid& id);
    QUuid projectId() const { return m_id; }
    /// Reads the project from the store again and redraws.
    void refresh();

    void commitTitle(const QString& title);
    void editSegment(int index, const QString& text);
    void deleteSegment(int index);
    /// Asks (through `confirmDelete`) and deletes the project.
    void deleteProject();
    void exportSubtitles();
    void setFormat(SubtitleFormat format);
    /// Opens the text field of the segment with `id` (the one edited at a time); none closes it.
    void setEditingSegment(const std::optional<QUuid>& id);
    std::optional<QUuid> editingSegment() const { return m_editingSegment; }
    /// Shows the title as a field (true) or as its text (false).
    void setEditingTitle(bool editing);

    std::function<bool()> confirmDelete;                       ///< "Delete Subtitles?"; default yes
    SubtitleExport::ChoosePath choosePath;                    ///< the save dialog
    std::function<void(const QString&)> reveal;               ///< default: the file manager
    std::function<void()> onDeleted;

    /// The rows of the segments, one widget each, in stored order.
    QWidget* segmentList() const { return m_rows; }
    int segmentCount() const;
    /// What the editor says when there are no segments (and why, after a failure).
    QString emptyText() const;
    StyledButton* exportButton() const { return m_export; }
    QLineEdit* titleEdit() const { return m_title; }
    QLabel* titleLabel() const { return m_titleText; }
    /// Where the last export went, shown where no file manager could show the file; empty else.
    QString savedText() const;

    /// "%02d:%02d.%02d" of a segment time with the total minutes: 7384.5 s is "123:04.50".
    static QString timeText(double seconds) { return SubtitleExport::timeText(seconds); }

private:
    std::optional<SubtitleProject> current() const;
    void store(const SubtitleProject& project);
    void rebuildRows(const SubtitleProject& project);

    SubtitleStorage& m_storage;
    SubtitleGenerator* m_generator;
    QUuid m_id;
    SubtitleFormat m_format = SubtitleFormat::srt;
    std::optional<QUuid> m_editingSegment;
    QLabel* m_titleText = nullptr;
    QLabel* m_saved = nullptr; ///< "Saved to ..." under the export bar
    QLineEdit* m_title = nullptr;
    QWidget* m_info = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_processing = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_percent = nullptr;
    QScrollArea* m_segments = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QString m_rowsStamp; ///< what the rows show: rebuilt only when it changes
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_exportBar = nullptr;
    QComboBox* m_formats = nullptr;
    StyledButton* m_export = nullptr;
};
