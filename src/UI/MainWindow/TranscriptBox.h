#pragma once
// The framed transcript panel of the Dictation tab: the text, Copy / Save / Clear, and while
// empty a placeholder that invites a drop or a browse. It owns no transcript: the owner passes
// the text and flags in and gets every action through callbacks.

#include "UI/Kit/DiarizedTranscriptView.h"

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QPlainTextEdit;

class TranscriptBox : public QFrame {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<void()> onCopy;
        std::function<void()> onSave;
        std::function<void()> onClear;
        std::function<void()> onImportFile;                    ///< optional
        std::function<void(const QStringList& paths)> onDropFile; ///< optional; local files only
        /// The dictation shortcut in force ("Right Ctrl (hold/2x)"); optional.
        std::function<QString()> dictationShortcut;
    };
    enum class Outline { dragging, listening, plain };
    static Outline outline(bool isDraggingFile, bool isListening);

    TranscriptBox(Dependencies callbacks, QWidget* parent = nullptr);
    void setTranscript(const QString& transcript, bool isListening);
    /// The speaker-labelled form of the same transcript (no segments: none). Shown in place of
    /// the plain text while the transcript is not empty.
    void setDiarized(const QList<DiarizedSpeaker>& speakers, const QList<DiarizedLine>& segments, DiarizedTranscriptView::Rename onRename = {});
    DiarizedTranscriptView* diarizedView() const;
    QString transcript() const { return m_transcript; }
    bool isEmpty() const { return m_transcript.isEmpty(); }
    bool buttonsVisible() const;
    QPushButton* button(const QString& label) const;
    bool isDraggingFile() const { return m_dragging; }
    /// Names the dictation shortcut in force again (it is read each time the box is shown too).
    void refreshShortcut();
    QString pressHint() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    Dependencies m_callbacks;
    QString m_transcript;
    bool m_listening = false;
    bool m_hovered = false;
    bool m_dragging = false;
    QWidget* m_buttons;
    QList<QPushButton*> m_buttonList;
    QStackedWidget* m_content;
    QWidget* m_placeholder;
    QWidget* m_idle;
    QLabel* m_pressHint = nullptr;
    QWidget* m_listeningDots;
    QLabel* m_placeholderIcon;
    QLabel* m_dropText;
    QWidget* m_dropArea;
    QPushButton* m_browse;
    QPlainTextEdit* m_text;
    QScrollArea* m_diarizedArea;
    QList<DiarizedSpeaker> m_speakers;
    QList<DiarizedLine> m_segments;
    DiarizedTranscriptView::Rename m_onRename;
};
