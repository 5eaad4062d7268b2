#pragma once
// The flashcard deck of a note, kept in its tool-output dictionary under "flashcards", with the
// spaced-repetition schedule of each card. A card is due when it has no next review or that
// moment has come (the very moment counts). Reviewing moves the next review whole calendar days
// ahead in the user's time zone, so it keeps its time of day across a daylight-saving change.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QTimeZone>
#include <optional>

class Clock;

struct TranscriptionFlashcards {
    struct Flashcard {
        /// The longest interval a review gives (a hundred years): intervals stay far inside the
        /// calendar's range whatever the grades.
        static constexpr qint64 maxIntervalDays = 36500;

        QString id; ///< identifies the card within its deck
        QString front;
        QString back;
        std::optional<QString> tag;
        std::optional<QDateTime> nextReviewAt; ///< none for a card never reviewed
        double easeFactor = 2.5;
        qint64 intervalDays = 0;

        /// Reschedules the card: 1 or less "Again", 2 "Hard", 3 "Good", 4 or more "Easy".
        void review(qint64 grade, const QDateTime& now, const QTimeZone& zone);
        /// The same at the shared clock's moment, in the system's time zone.
        void review(qint64 grade);
        bool isDue(const QDateTime& now) const;
        /// Whether the card was ever reviewed.
        bool hasProgress() const;

        QJsonObject toJson() const;
        static std::optional<Flashcard> fromJson(const QJsonObject& object);
    };

    QList<Flashcard> cards;
    QDateTime generatedAt;
    QString modelUsed;

    qint64 dueCount(const QDateTime& now) const;
    /// Due now on `clock` (the shared clock by default).
    qint64 dueCount(const Clock& clock) const;
    qint64 dueCount() const;
    /// The cards due at `now`, in deck order.
    QList<Flashcard> dueCards(const QDateTime& now) const;
    /// Whether any card was reviewed: what a new deck would throw away.
    bool hasProgress() const;

    QJsonObject toJson() const;
    static std::optional<TranscriptionFlashcards> fromJson(const QJsonObject& object);
};
