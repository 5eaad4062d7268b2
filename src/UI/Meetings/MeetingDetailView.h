#pragma once
// The detail of one stored meeting: a header (the title, edited in place and stored as typed;
// duration, speakers and app; export and delete), the "Summary", "Transcript" and "Info" pages,
// and an overlay with the processor's status and Cancel while the processor (or a request of the
// "Ask AI" card) is busy. The meeting is read from the store every time it changes (the copy
// it was opened with stands in once the store no longer has it) and written back through it.
//
// Every re-run (summary, transcript, speakers, speakers by count) is a run of the one shared
// processor: while any run goes, for any meeting, the pages' buttons are disabled and show their
// busy labels. A run that fails leaves the meeting as it was and says why in a notice under the
// header.

#include "Meetings/MeetingRecording.h"
#include "UI/Meetings/MeetingScreenServices.h"

#include <QWidget>
#include <functional>
#include <optional>

class ActionItemRow;
class SymbolButton;
class MeetingProgressBar;
class MeetingAskCard;
class MeetingButton;
class MeetingExportSheet;
class MeetingInfoPage;
class MeetingNotice;
class MeetingSummaryPage;
class MeetingTranscriptPage;
class QDialog;
class QLabel;
class QLineEdit;
class QStackedWidget;
class MeetingSegmentedControl;
class SpeakerCountSheet;

class MeetingDetailView : public QWidget {
    Q_OBJECT
public:
    MeetingDetailView(MeetingScreenServices services, const MeetingRecording& meeting, std::function<void()> onDelete, QWidget* parent = nullptr);
    ~MeetingDetailView() override;

    QUuid meetingId() const { return m_initial.id; }
    /// The stored meeting, or the copy the view was opened with once the store has none.
    MeetingRecording meeting() const;
    /// Stores the meeting.
    void setMeeting(const MeetingRecording& meeting);
    const MeetingScreenServices& services() const { return m_services; }

    // Header.
    void beginTitleEdit();
    void saveTitle();
    bool isEditingTitle() const { return m_editingTitle; }
    QLineEdit* titleField() const { return m_titleField; }
    QString factsText() const;
    int selectedTab() const;
    void setSelectedTab(int tab);
    void requestDelete();
    /// Opens the export sheet (modal while it is shown; `sheetOpened` tells when it is up).
    void openExportSheet();

    // Summary.
    void toggleActionItem(const QUuid& item);
    void restoreVersion(const MeetingSummaryVersion& version);
    void openVersionHistory();

    // The re-runs.
    void regenerateSummary();
    void retranscribe();
    void reidentifySpeakers();
    void openSpeakerCountSheet();
    void reidentifyWithSpeakerCount(int speakers);
    int expectedSpeakerCount() const { return m_expectedSpeakerCount; }
    void setExpectedSpeakerCount(int count) { m_expectedSpeakerCount = count; }

    // Ask AI.
    void sendPrompt(const QString& text);
    void dismissAIResponse();
    bool isAIProcessing() const { return m_aiProcessing; }
    QString aiResponse() const { return m_aiResponse; }
    bool aiResponseIsSuccess() const { return m_aiSuccess; }

    bool isOverlayShown() const;
    QString overlayStatus() const;
    QString noticeText() const;
    MeetingSummaryPage* summaryPage() const { return m_summary; }
    MeetingTranscriptPage* transcriptPage() const { return m_transcript; }
    MeetingInfoPage* infoPage() const { return m_info; }

signals:
    /// A sheet or dialog of the view is up (export, versions, speakers).
    void sheetOpened(QDialog* sheet);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    using Run = std::function<void(const MeetingRecording&, std::function<void(std::expected<MeetingRecording, QString>)>)>;
    void runProcessor(const QString& what, const Run& run);
    void refresh();
    void refreshHeader();
    void refreshOverlay();
    void showNotice(const QString& text);
    void presentSheet(QDialog* sheet);

    MeetingScreenServices m_services;
    MeetingRecording m_initial;
    std::function<void()> m_onDelete;
    bool m_editingTitle = false;
    QString m_shownHeader;
    int m_expectedSpeakerCount = 2;
    bool m_aiProcessing = false;
    QString m_aiResponse;
    bool m_aiSuccess = false;

    QStackedWidget* m_titleStack = nullptr;
    QAbstractButton* m_titleButton = nullptr;
    QLineEdit* m_titleField = nullptr;
    QWidget* m_facts = nullptr;
    MeetingNotice* m_notice = nullptr;
    MeetingSegmentedControl* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    MeetingSummaryPage* m_summary = nullptr;
    MeetingTranscriptPage* m_transcript = nullptr;
    MeetingInfoPage* m_info = nullptr;
    QWidget* m_overlay = nullptr;
    QLabel* m_overlayStatus = nullptr;
    MeetingProgressBar* m_overlayProgress = nullptr;
};
