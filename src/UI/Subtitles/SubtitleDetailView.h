#pragma once
// The editor of one subtitle project: its title (saved when editing ends), what it came from,
// its duration, segment count and date, its generation progress while it is processed, its
// segments (each text editable, one at a time, and deletable), and the export bar (SRT, VTT,
// ASS or JSON). Every change is written to the store as a whole new copy of the project.

#include "Subtitles/SubtitleExport.h"
#include "Subtitles/SubtitleProject.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QStackedWidget;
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

    std::function<bool()> confirmDelete;                       ///< "Delete Subtitles?"; default yes
    SubtitleExport::ChoosePath choosePath;                    ///< the save dialog
    std::function<void(const QString&)> reveal;               ///< default: the file manager
    std::function<void()> onDeleted;

    QListWidget* segmentList() const { return m_segments; }
    /// What the editor says when there are no segments (and why, after a failure).
    QString emptyText() const;
    StyledButton* exportButton() const { return m_export; }
    QLineEdit* titleEdit() const { return m_title; }

private:
    std::optional<SubtitleProject> current() const;
    void store(const SubtitleProject& project);

    SubtitleStorage& m_storage;
    SubtitleGenerator* m_generator;
    QUuid m_id;
    SubtitleFormat m_format = SubtitleFormat::srt;
    QLineEdit* m_title = nullptr;
    QLabel* m_info = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_processing = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_percent = nullptr;
    QListWidget* m_segments = nullptr;
    QLabel* m_empty = nullptr;
    QComboBox* m_formats = nullptr;
    StyledButton* m_export = nullptr;
};
