#pragma once
// The Subtitles screen: a sidebar with the search, the import button and the list of subtitle
// projects (rows with their source, state, duration, segment count and date), two mode cards
// (Files, Live), and the content: the Live page, the editor of the selected project, or the start
// page with its drop zone, the generation progress and the five most recent projects. A media
// file chosen or dropped becomes a project that is generated, stored and opened.

#include "Subtitles/SubtitleExport.h"
#include "Subtitles/SubtitleProject.h"

#include <QWidget>
#include <functional>
#include <optional>

class LiveSubtitleEngine;
class LiveSubtitleView;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class SubtitleDetailView;
class SubtitleGenerator;
class SubtitleStorage;
class ChoiceCard;

class SubtitlesView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<std::optional<QString>()> chooseMediaFile; ///< the open dialog
        SubtitleExport::ChoosePath chooseSavePath;               ///< the save dialog
        std::function<bool()> confirmDelete;                     ///< "Delete Subtitles?"
        std::function<void(const QString&)> reveal;              ///< default: the file manager
        std::function<SubtitleGenerator*(QObject* parent)> makeGenerator;
    };
    enum class Mode { files, live };

    SubtitlesView(SubtitleStorage& storage, LiveSubtitleEngine& engine, Dependencies services, QWidget* parent = nullptr);
    /// The screen on the shared store and live engine, with the desktop's file dialogs.
    static SubtitlesView* makeScreen();

    /// The ten extensions a drop accepts; five of them are audio.
    static const QStringList& dropExtensions();
    static const QStringList& audioExtensions();
    static bool isAudio(const QString& path);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setSearch(const QString& query);
    void select(const std::optional<QUuid>& id);
    std::optional<QUuid> selectedProject() const { return m_selected; }
    /// Imports one media file: a project in "processing", generated, then completed or failed.
    void importMedia(const QString& path);
    /// A drop of files: the first one is imported when its extension is accepted.
    bool handleDrop(const QList<QUrl>& urls);
    void showImportPicker();

    SubtitleGenerator* generator() const { return m_generator; }
    QListWidget* projectList() const { return m_list; }
    QStackedWidget* content() const { return m_content; }
    LiveSubtitleView* livePage() const { return m_live; }
    SubtitleDetailView* editor() const { return m_editor; }
    QWidget* startPage() const { return m_start; }
    QWidget* sidebarDropZone() const { return m_sidebarDrop; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuildList();
    void refreshContent();
    QWidget* makeStartPage();

    SubtitleStorage& m_storage;
    LiveSubtitleEngine& m_engine;
    Dependencies m_services;
    SubtitleGenerator* m_generator = nullptr;
    Mode m_mode = Mode::files;
    QString m_query;
    std::optional<QUuid> m_selected;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_sidebarDrop = nullptr;
    QStackedWidget* m_sidebarStack = nullptr;
    ChoiceCard* m_filesCard = nullptr;
    ChoiceCard* m_liveCard = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_start = nullptr;
    QWidget* m_progressPanel = nullptr;
    QLabel* m_progressText = nullptr;
    QWidget* m_recent = nullptr;
    QLabel* m_recentTitle = nullptr;
    SubtitleDetailView* m_editor = nullptr;
    LiveSubtitleView* m_live = nullptr;
};
