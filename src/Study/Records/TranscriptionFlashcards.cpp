#include "Study/Records/TranscriptionFlashcards.h"

#include "Platform/Clock.h"
#include "Study/Records/RecordJson.h"

#include <cmath>

using RecordJson::Reader;
using Flashcard = TranscriptionFlashcards::Flashcard;

namespace {
/// E × I (× factor), truncated toward zero, at least 1 and at most the longest interval.
qint64 grownInterval(double ease, qint64 interval, double factor)
{
    const double grown = std::trunc(ease * double(interval) * factor);
    if (!std::isfinite(grown) || grown >= double(Flashcard::maxIntervalDays))
        return grown < 0 ? 1 : Flashcard::maxIntervalDays;
    return std::max<qint64>(1, qint64(grown));
}
}

void Flashcard::review(qint64 grade, const QDateTime& now, const QTimeZone& zone)
{
    const qint64 I = intervalDays;
    const double E = easeFactor;
    if (grade <= 1) {
        intervalDays = 1;
        easeFactor = std::max(E - 0.2, 1.3);
    } else if (grade == 2) {
        intervalDays = I >= maxIntervalDays ? maxIntervalDays : std::max<qint64>(I + 1, 1);
        easeFactor = std::max(E - 0.15, 1.3);
    } else if (grade == 3) {
        intervalDays = I >= 2 ? grownInterval(E, I, 1.0) : 4;
    } else {
        intervalDays = I >= 2 ? grownInterval(E, I, 1.3) : 7;
        easeFactor = E + 0.15;
    }
    intervalDays = std::min(intervalDays, maxIntervalDays);
    const QDateTime next = now.toTimeZone(zone).addDays(intervalDays);
    nextReviewAt = next.isValid() ? std::optional<QDateTime>(next.toUTC()) : std::nullopt;
}

void Flashcard::review(qint64 grade) { review(grade, Clock::shared().now(), QTimeZone::systemTimeZone()); }

bool Flashcard::isDue(const QDateTime& now) const { return !nextReviewAt || *nextReviewAt <= now; }

bool Flashcard::hasProgress() const { return nextReviewAt.has_value() || intervalDays != 0 || easeFactor != 2.5; }

QJsonObject Flashcard::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("front"), front},
                  {QStringLiteral("back"), back},
                  {QStringLiteral("easeFactor"), easeFactor},
                  {QStringLiteral("intervalDays"), intervalDays}};
    if (tag)
        o.insert(QStringLiteral("tag"), *tag);
    if (nextReviewAt)
        o.insert(QStringLiteral("nextReviewAt"), RecordJson::dateValue(*nextReviewAt));
    return o;
}

std::optional<Flashcard> Flashcard::fromJson(const QJsonObject& object)
{
    Reader r(object);
    Flashcard card;
    card.id = r.string(QStringLiteral("id"));
    card.front = r.string(QStringLiteral("front"));
    card.back = r.string(QStringLiteral("back"));
    card.tag = r.optionalString(QStringLiteral("tag"));
    card.nextReviewAt = r.optionalDate(QStringLiteral("nextReviewAt"));
    card.easeFactor = r.number(QStringLiteral("easeFactor"));
    card.intervalDays = r.integer(QStringLiteral("intervalDays"));
    if (!r.ok())
        return std::nullopt;
    return card;
}

qint64 TranscriptionFlashcards::dueCount(const QDateTime& now) const
{
    return std::count_if(cards.begin(), cards.end(), [&](const Flashcard& c) { return c.isDue(now); });
}

qint64 TranscriptionFlashcards::dueCount(const Clock& clock) const { return dueCount(clock.now()); }
qint64 TranscriptionFlashcards::dueCount() const { return dueCount(Clock::shared()); }

QList<Flashcard> TranscriptionFlashcards::dueCards(const QDateTime& now) const
{
    QList<Flashcard> due;
    for (const Flashcard& c : cards)
        if (c.isDue(now))
            due << c;
    return due;
}

bool TranscriptionFlashcards::hasProgress() const
{
    return std::any_of(cards.begin(), cards.end(), [](const Flashcard& c) { return c.hasProgress(); });
}

QJsonObject TranscriptionFlashcards::toJson() const
{
    QJsonArray list;
    for (const Flashcard& c : cards)
        list.append(c.toJson());
    return {{QStringLiteral("cards"), list}, {QStringLiteral("generatedAt"), RecordJson::dateValue(generatedAt)}, {QStringLiteral("modelUsed"), modelUsed}};
}

std::optional<TranscriptionFlashcards> TranscriptionFlashcards::fromJson(const QJsonObject& object)
{
    Reader r(object);
    TranscriptionFlashcards deck;
    deck.cards = r.objects<Flashcard>(QStringLiteral("cards"), &Flashcard::fromJson);
    deck.generatedAt = r.date(QStringLiteral("generatedAt"));
    deck.modelUsed = r.string(QStringLiteral("modelUsed"));
    if (!r.ok())
        return std::nullopt;
    return deck;
}
