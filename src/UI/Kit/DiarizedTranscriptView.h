#pragma once
// A speaker-labelled transcript: a "Speakers" header with one chip per speaker, renamed in
// place, and the segments in order, each with its speaker's colour and name and its start time.
// The view only shows what it is given and reports a rename (speaker id, new name) to its owner.
//
// It takes plain view values, so any owner can feed it: the Dictation tab from the diarized
// transcript of a dictation, the meeting screens from a stored meeting.

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

struct DiarizedSpeaker {
    QString id;
    QString displayName;
    QString color; ///< hex
};

struct DiarizedLine {
    QString id;
    DiarizedSpeaker speaker; ///< the segment's own copy
    QString text;
    double startTime = 0;
};

/// A speaker's name that a click, the keyboard or the accessibility "Press" action turns into
/// a field for its new name.
class SpeakerChip : public QAbstractButton {
    Q_OBJECT
public:
    SpeakerChip(const DiarizedSpeaker& speaker, std::function<void(const QString& newName)> onRename, QWidget* parent = nullptr);
    bool isEditing() const { return m_editing; }
    QLineEdit* field() const { return m_field; }
    void startEditing();
    void submit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DiarizedSpeaker m_speaker;
    std::function<void(const QString&)> m_onRename;
    bool m_editing = false;
    QLabel* m_name;
    QLineEdit* m_field;
};

class DiarizedTranscriptView : public QWidget {
    Q_OBJECT
public:
    using Rename = std::function<void(const QString& speakerId, const QString& newName)>;
    /// "mm:ss,mmm" below an hour, "hh:mm:ss,mmm" from an hour on; fractions cut, not rounded.
    static QString formatTime(double seconds);
    /// The name a submitted edit reports: trimmed, not empty, and different (case counts).
    static std::optional<QString> renameToReport(const QString& edited, const QString& current);
    /// The segment text as shown: filler words removed for English when the setting is on.
    static QString displayText(const QString& text);

    DiarizedTranscriptView(const QList<DiarizedSpeaker>& speakers, const QList<DiarizedLine>& segments, Rename onRename = {}, QWidget* parent = nullptr);
    QList<SpeakerChip*> chips() const { return m_chips; }

private:
    QList<SpeakerChip*> m_chips;
};
