#pragma once
// The Meetings tab: a 260-point sidebar with the search field and the stored meetings (or, when
// none match, a drop zone to import a file), beside the detail pane. With a meeting selected the
// pane shows its detail; otherwise the state of the meeting pipeline: the live recording panel
// while recording, the processing panel while processing, else the idle panel (start a recording,
// import or drop an audio or video file, what the sound server allows) with the recent meetings
// below it.
//
// Importing is refused while a meeting is recorded or processed, saying why (an import would
// otherwise become the processor's meeting under the live recording). Failures the user must act
// on (a start, stop, import or processing that failed) show in a notice above the pane.

#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingRecording.h"
#include "UI/Meetings/MeetingScreenServices.h"

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>
#include <optional>

class MeetingDropZone;
class MeetingLevelMeter;
class MeetingProgressBar;
class MeetingButton;
class MeetingDetailView;
class MeetingNotice;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QStackedWidget;
class QVBoxLayout;
class RecentMeetingsSection;
class SymbolButton;

class MeetingsView : public QWidget {
    Q_OBJECT
public:
    explicit MeetingsView(MeetingScreenServices services, QWidget* parent = nullptr);
    ~MeetingsView() override;

    /// The stored meetings in order, or those the search finds.
    QList<MeetingRecording> filteredMeetings() const;
    void setSearchText(const QString& text);
    QString searchText() const { return m_searchText; }
    /// Shows the meeting's detail (none: the pipeline panels).
    void select(const std::optional<QUuid>& id);
    std::optional<QUuid> selectedMeeting() const;

    void startRecording();
    void stopAndProcess();
    void cancelRecording();
    void importAudio(const QString& path);
    /// The header menu's "Import Audio File": the open dialog, then the import.
    void chooseImportFile();
    /// What a drop onto either zone does (the first URL only).
    void handleDrop(const QMimeData* data);
    /// Deletes the meeting (after the user confirmed) and clears the selection when it was shown.
    void deleteMeeting(const MeetingRecording& meeting);

    enum class Pane { detail, recording, processing, idle };
    Pane pane() const;
    QString noticeText() const;
    bool isDragging() const { return m_dragging; }
    void setDragging(bool dragging);

    QListWidget* list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QWidget* emptyListState() const;
    QWidget* idlePanel() const;
    QWidget* recordingPanel() const { return m_live; }
    QWidget* processingPanel() const { return m_processing; }
    RecentMeetingsSection* recentSection() const { return m_recent; }
    MeetingDetailView* detailView() const;
    MeetingLevelMeter* microphoneMeter() const { return m_micMeter; }
    MeetingLevelMeter* systemMeter() const { return m_systemMeter; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* percentLabel() const { return m_percent; }
    /// The idle panel's two checks: empty when allowed, else why not (none before the first look).
    std::optional<QString> systemAudioProblem() const { return m_systemAudioProblem; }
    std::optional<QString> microphoneProblem() const { return m_microphoneProblem; }
    /// Looks at the sound server again (off the main thread); the panel follows.
    void checkAudio();

signals:
    void audioChecked();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStartFailure(const MeetingProcessor::Failure& failure);
    QWidget* makeSidebar();
    QWidget* makeIdlePanel();
    QWidget* makeLivePanel();
    QWidget* makeProcessingPanel();
    void refreshList();
    void refreshPane();
    void refreshLive();
    void refreshProcessing();
    void refreshIdle();
    void refreshImportAvailability();
    void takePendingMeeting();
    void showNotice(const QString& text);
    void showPermissionAlert(bool systemAudio, const QString& message);
    void showDetail(const MeetingRecording& meeting);

    MeetingScreenServices m_services;
    std::optional<MeetingRecording> m_selected;
    /// The meeting this screen's Record button began, until its sound is known to record.
    std::optional<QUuid> m_startedHere;
    QString m_searchText;
    bool m_dragging = false;
    bool m_wasProcessing = false;
    std::optional<QString> m_systemAudioProblem;
    std::optional<QString> m_microphoneProblem;
    bool m_checkingAudio = false;

    QLineEdit* m_search = nullptr;
    SymbolButton* m_clearSearch = nullptr;
    SymbolButton* m_menuButton = nullptr;
    QAction* m_importAction = nullptr;
    QStackedWidget* m_sidebarStack = nullptr;
    QListWidget* m_list = nullptr;
    MeetingDropZone* m_emptyList = nullptr;
    QLabel* m_emptyListTitle = nullptr;
    QLabel* m_emptyListSymbol = nullptr;
    MeetingButton* m_emptyImport = nullptr;
    MeetingNotice* m_notice = nullptr;
    QHash<int, MeetingNotice*> m_modelNotices; ///< by MeetingProcessor::Notice::Kind
    QSet<QString> m_dismissedNotices;          ///< noticeKey of each notice the user closed
    static QString noticeKey(const MeetingProcessor::Notice& n) { return QString::number(int(n.kind)) + n.meeting.toString(); }
    void showModelNotices();
    void identifySpeakers(const QUuid& meeting);
    QStackedWidget* m_pane = nullptr;
    QWidget* m_pipeline = nullptr;
    QVBoxLayout* m_detailHost = nullptr;
    QPointer<MeetingDetailView> m_detail;
    QStackedWidget* m_panelStack = nullptr;
    MeetingDropZone* m_idle = nullptr;
    QWidget* m_idleDetails = nullptr;
    QLabel* m_idleTitle = nullptr;
    QLabel* m_idleSubtitle = nullptr;
    QWidget* m_idleIcon = nullptr;
    QLabel* m_systemAudioStatus = nullptr;
    QLabel* m_microphoneStatus = nullptr;
    MeetingButton* m_startButton = nullptr;
    MeetingButton* m_importButton = nullptr;
    QWidget* m_live = nullptr;
    QLabel* m_elapsed = nullptr;
    MeetingLevelMeter* m_micMeter = nullptr;
    MeetingLevelMeter* m_systemMeter = nullptr;
    QWidget* m_recordingFrom = nullptr;
    QLabel* m_recordingFromText = nullptr;
    QWidget* m_processing = nullptr;
    MeetingProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_processingError = nullptr;
    RecentMeetingsSection* m_recent = nullptr;
};
