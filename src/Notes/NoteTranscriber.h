#pragma once
// A note's new recording transcribed on the device by Parakeet, written into that note: the
// text replaces the transcript, the word timings go beside the audio file, and the note's state
// goes "processing" -> "completed" or "failed". Nothing is downloaded for a note: while
// Parakeet's model is not on disk (or it does not load), the fallback recognizer (the system
// one, pocketsphinx) hears it, and the note records which engine did (`sttEngineUsed`). A failure
// is not silent: the note's status reads "Transcription failed: <reason>" until its next
// recording. The work continues after the screen that started it is gone and writes to the note
// it was started for.

#include "Dictation/TimedSegment.h"
#include "Notes/NoteStore.h"

#include <QObject>
#include <QSet>
#include <expected>
#include <functional>

class ParakeetSTTEngine;

class NoteTranscriber : public QObject {
    Q_OBJECT
public:
    /// What the transcription needs of a speech engine. Completions run on the main thread.
    struct Recognizer {
        struct WordTimings {
            QString text;
            QList<TimedWord> words;
        };
        QString name; ///< the engine, as `sttEngineUsed` records it
        std::function<bool()> isLoaded;
        /// Whether its model is on disk (unset: it needs none); a model not on disk is never loaded.
        std::function<bool()> isAvailable;
        /// Loads the model ("parakeet-tdt-v3"); the error's description, if it failed.
        std::function<void(std::function<void(std::optional<QString>)>)> load;
        std::function<void(const QString& path, std::function<void(std::expected<WordTimings, QString>)>)> withWordTimings;
        std::function<void(const QString& path, std::function<void(std::expected<QString, QString>)>)> plainText;
    };
    /// The shared Parakeet engine.
    static Recognizer parakeet(ParakeetSTTEngine& engine);
    /// The system recognizer (pocketsphinx word times; no model to load).
    static Recognizer system();

    /// `fallback` hears the recording when `recognizer` cannot (none: it fails instead).
    NoteTranscriber(NoteStore& store, Recognizer recognizer, std::optional<Recognizer> fallback = std::nullopt, QObject* parent = nullptr);
    static NoteTranscriber& shared();

    /// Starts transcribing `audioPath` into note `persistentId` and returns at once.
    void transcribe(qint64 persistentId, const QString& audioPath);
    bool isTranscribing(qint64 persistentId) const { return m_running.contains(persistentId); }

    static QString failureText(const QString& reason);

signals:
    void isTranscribingChanged(qint64 persistentId);
    /// New word timings for the note's recording at `audioPath`.
    void wordsStored(qint64 persistentId, const QString& audioPath, const QList<TimedWord>& words);

private:
    void withTimings(qint64 persistentId, const QString& audioPath, const Recognizer& recognizer);
    /// The fallback takes over after `reason`; false when there is none.
    bool handOver(qint64 persistentId, const QString& audioPath, const QString& reason);
    void finish(qint64 persistentId, const std::function<void(Meeting&)>& change);

    NoteStore& m_store;
    Recognizer m_recognizer;
    std::optional<Recognizer> m_fallback;
    QSet<qint64> m_running;
};
