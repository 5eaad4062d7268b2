#pragma once
// The editor of one note, beside the notes list: the title row (title, record button, export
// menu, pin, delete), the tags, the player of the note's recording, and four tabs (Transcript,
// Summary, Study, Info) over a scrolling page.
//
// The view holds the note by its persistent id. Every change re-reads the stored note, sets only
// the fields it changes and saves (`NoteStore::update`), and the view redraws from the store
// whenever it changes, so late work (a transcription, a summary) and the view never overwrite
// each other. The view's own state (player, tab, focus, prompts) starts afresh for each note.

#include "Dictation/TimedSegment.h"
#include "Notes/NoteDictation.h"
#include "Notes/NoteExport.h"
#include "Notes/NoteSummaries.h"
#include "UI/Notes/NoteScreenServices.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class CapsuleChip;
class QAbstractButton;
class NotePlayer;
class PlaybackBar;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class RecordButton;
class Spinner;
class SymbolButton;
class WordHighlightText;

class NoteDetailView : public QWidget {
    Q_OBJECT
public:
    enum class NoteTab { transcript, summary, study, info };
    static QString rawValue(NoteTab tab);
    static std::optional<NoteTab> tabFromRawValue(const QString& raw);
    static QList<NoteTab> allTabs();

    NoteDetailView(qint64 persistentId, NoteScreenServices services, QWidget* parent = nullptr);
    ~NoteDetailView() override;

    qint64 persistentId() const { return m_id; }
    std::optional<Meeting> note() const;

    // ---- header, tags, tabs, info ----
    void togglePin();
    void deleteNote();
    /// Adds the typed tag (trimmed of spaces and tabs) unless empty or present; closes the field.
    void addTag();
    void removeTag(const QString& tag);
    QColor tagColor(const QString& tag) const;
    void setEditingTags(bool editing);
    bool isEditingTags() const { return m_isEditingTags; }
    /// The tags offered while tagging: those of Settings → Tags the note does not have.
    QStringList offeredTags() const;
    void setNewTag(const QString& text);
    void openAsCanvas();
    void selectTab(NoteTab tab);
    NoteTab selectedTab() const { return m_selectedTab; }

    // ---- transcript and playback ----
    static QString formatTime(double seconds);
    /// What the transcript says when the system recognizer made it.
    static QString basicRecognizerText();
    static QString speedLabel(double speed);
    static const QList<double>& playbackSpeeds();
    void setupAudioPlayer();
    void togglePlayback();
    void playbackTick();
    void skipBackward();
    void skipForward();
    void setPlaybackSpeed(double speed);
    void scrub(double x, double width);
    void seek(double seconds);
    void exportNote(const NoteExportFormat& format);
    void trackFocus(DictationTarget target);
    NotePlayer* audioPlayer() const { return m_player.get(); }
    bool isPlaying() const { return m_isPlaying; }
    double playbackProgress() const { return m_playbackProgress; }
    double currentPlaybackTime() const { return m_currentPlaybackTime; }
    double playbackSpeed() const { return m_playbackSpeed; }
    const QList<TimedWord>& timedWords() const { return m_timedWords; }
    DictationTarget lastFocusedField() const { return m_lastFocusedField; }
    QString editableTranscript() const;
    /// Which form the transcript takes now.
    enum class TranscriptForm { segments, highlighted, editor };
    TranscriptForm transcriptForm() const;

    // ---- recording and dictation ----
    void toggleRecording();
    void insertDictatedText();
    bool isTranscribing() const;

    // ---- summary ----
    void generateSummary(std::optional<SummaryPromptOption> option, const std::optional<QString>& customPrompt);
    void restoreSummaryVersion(const SummaryVersion& version);
    void setCustomSummaryPrompt(const QString& prompt);
    QString customSummaryPrompt() const { return m_customSummaryPrompt; }
    bool isGeneratingSummary() const;
    void setShowingVersionHistory(bool showing);
    bool isShowingVersionHistory() const { return m_versionHistory != nullptr; }
    QWidget* versionHistorySheet() const { return m_versionHistory; }

signals:
    /// The note left the store (deleted here or elsewhere).
    void noteGone();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Offers the tags of Settings → Tags in the new-tag field.
    void offerTags();
    QWidget* buildHeader();
    QWidget* buildTabBar();
    QWidget* buildPlayer();
    QWidget* buildTranscriptTab();
    QWidget* buildSummaryTab();
    void handleAppear();
    void handleDisappear();
    /// Redraws from the stored note.
    void refresh();
    void refreshTags(const Meeting& note);
    void refreshTranscript(const Meeting& note);
    void refreshSummary(const Meeting& note);
    void refreshInfo(const Meeting& note);
    void refreshRecordButton();
    void refreshPlayerControls();
    void refreshTabBar();
    void changeNote(const std::function<void(Meeting&)>& change);
    QWidget* buildSummaryCard(const Meeting& note, const TranscriptionSummary& summary);

    qint64 m_id;
    NoteScreenServices m_services;
    std::optional<Meeting> m_note; ///< the last read

    // view state
    bool m_isEditingTags = false;
    QString m_newTag;
    DictationTarget m_lastFocusedField = DictationTarget::notes;
    std::unique_ptr<NotePlayer> m_player;
    bool m_isPlaying = false;
    double m_playbackProgress = 0;
    QTimer m_playbackTimer;
    double m_playbackSpeed = 1.0;
    QList<TimedWord> m_timedWords;
    double m_currentPlaybackTime = 0;
    QString m_customSummaryPrompt;
    NoteTab m_selectedTab = NoteTab::transcript;
    bool m_syncingEditor = false;
    QString m_renderedSummaryKey;
    QString m_renderedInfoKey;
    QString m_renderedSegmentsKey;
    QStringList m_renderedTags;
    QString m_renderedTagColors;

    // header
    QLineEdit* m_title = nullptr;
    RecordButton* m_record = nullptr;
    QToolButton* m_export = nullptr;
    SymbolButton* m_pin = nullptr;
    QHBoxLayout* m_tagsRow = nullptr;
    QLineEdit* m_newTagField = nullptr;
    QWidget* m_playerView = nullptr;
    PlaybackBar* m_bar = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_length = nullptr;
    SymbolButton* m_playButton = nullptr;
    QToolButton* m_speed = nullptr;
    QList<QAbstractButton*> m_tabButtons;
    // pages
    QList<QWidget*> m_pages;
    QWidget* m_transcribingRow = nullptr;
    QLabel* m_transcriptionFailure = nullptr;
    QWidget* m_basicRecognizer = nullptr; ///< the system recognizer made the transcript
    QWidget* m_segments = nullptr;
    QVBoxLayout* m_segmentsLayout = nullptr;
    WordHighlightText* m_highlight = nullptr;
    QTextEdit* m_editor = nullptr;
    QWidget* m_canvasButton = nullptr;
    QLabel* m_canvasMessage = nullptr;
    QVBoxLayout* m_summaryLayout = nullptr;
    QWidget* m_summaryContent = nullptr;
    CapsuleChip* m_customChip = nullptr;
    QLineEdit* m_promptField = nullptr;
    QAbstractButton* m_promptArrow = nullptr;
    QVBoxLayout* m_infoLayout = nullptr;
    QWidget* m_infoContent = nullptr;
    QPointer<QWidget> m_versionHistory;
};
