#include "Documents/Tagging/DocumentTagger.h"

#include <QFile>
#include <algorithm>
#include <QSet>
#include <hunspell/hunspell.hxx>
#include <libexttextcat/textcat.h>
#include <mutex>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace {

struct Word {
    qsizetype start, length;
};

// ICU word breaks; only segments of letters, numbers or ideographs are words. One iterator per
// thread serves every text (a document's sections are many, and making one costs more than
// breaking a paragraph).
QList<Word> words(const QString& text)
{
    QList<Word> out;
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getEnglish(), status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    if (!it)
        return out;
    const icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        if (it->getRuleStatus() != UBRK_WORD_NONE)
            out.append({start, end - start});
    return out;
}

bool capitalised(const QString& word) { return !word.isEmpty() && word[0].isUpper(); }

// A capitalised sentence opener ("The", "When") is not the start of a name.
bool stopWordLike(const QString& word) { return DocumentTagger::stopWords().contains(word.toLower()); }

const QSet<QString>& personTitles()
{
    static const QSet<QString> s{"Mr", "Mrs", "Ms", "Miss", "Dr", "Prof", "Professor", "Sir", "Lady", "Lord", "President", "Captain", "King", "Queen"};
    return s;
}
const QSet<QString>& organisationWords()
{
    static const QSet<QString> s{"Board", "Inc", "Corp", "Corporation", "Company", "Co", "Ltd", "LLC", "GmbH", "University", "Institute", "College",
                                 "Foundation", "Association", "Bank", "Agency", "Council", "Museum", "Society", "Group", "Ministry",
                                 "Department", "Committee", "Organization", "Organisation", "Laboratory", "Press", "Times", "News"};
    return s;
}
const QSet<QString>& placeNames()
{
    static const QSet<QString> s{"Paris", "London", "Berlin", "Rome", "Madrid", "Vienna", "Moscow", "Tokyo", "Beijing", "Delhi", "Cairo",
                                 "Sydney", "Toronto", "Chicago", "Boston", "Washington", "York", "California", "Texas", "Florida",
                                 "France", "Germany", "Italy", "Spain", "England", "Scotland", "Ireland", "Wales", "Britain", "Europe",
                                 "Asia", "Africa", "America", "Australia", "Canada", "Mexico", "Brazil", "China", "Japan", "India",
                                 "Russia", "Egypt", "Greece", "Portugal", "Netherlands", "Belgium", "Sweden", "Norway", "Denmark",
                                 "Finland", "Poland", "Austria", "Switzerland", "Atlantic", "Pacific", "Mediterranean", "Thames", "Nile",
                                 "Amazon", "Alps", "Himalayas"};
    return s;
}
// Words that name a kind of place, at the end of a name ("Central Park", "Baker Street") or at
// its start ("New York", "North Carolina", "San Diego"): cues of a place, not a list of places.
const QSet<QString>& placeKindWords()
{
    static const QSet<QString> s{"Park", "Street", "St", "Avenue", "Ave", "Road", "Rd", "Lane", "Boulevard", "Drive", "Square", "Plaza",
                                 "River", "Lake", "Sea", "Ocean", "Bay", "Beach", "Coast", "Island", "Islands", "Harbor", "Harbour",
                                 "Mountain", "Mountains", "Hill", "Hills", "Valley", "Canyon", "Falls", "Forest", "Desert", "Bridge",
                                 "Station", "Airport", "Hall", "Center", "Centre", "Tower", "Palace", "Castle", "Cathedral", "Stadium",
                                 "Gardens", "County", "City", "Heights", "Province", "State", "Republic", "Kingdom"};
    return s;
}
const QSet<QString>& placeLeadWords()
{
    static const QSet<QString> s{"New", "North", "South", "East", "West", "Northern", "Southern", "Eastern", "Western", "Central", "San",
                                 "Santa", "Saint", "St", "Lake", "Mount", "Fort", "Port", "Los", "Las", "Upper", "Lower", "Greater"};
    return s;
}
// Days and months are capitalised and in the dictionary's proper names, and name nobody.
const QSet<QString>& calendarWords()
{
    static const QSet<QString> s{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "January", "February",
                                 "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
    return s;
}
// Verbs that only a person does, right after a name: "Ana Silva said".
const QSet<QString>& personVerbs()
{
    static const QSet<QString> s{"said", "says", "told", "tells", "asked", "asks", "wrote", "writes", "explained", "replied", "added",
                                 "argued", "noted", "thinks", "thought", "believes", "recalled", "smiled", "laughed", "nodded"};
    return s;
}

// Words of numbered parts and counts: "Chapter One", "Section Two", "Part Three" are headings
// and references to them, never names.
const QSet<QString>& partWords()
{
    static const QSet<QString> s{"Chapter", "Chapters", "Section", "Sections", "Part", "Parts", "Book", "Volume", "Appendix", "Figure",
                                 "Table", "Lesson", "Unit", "Step", "Page", "Act", "Scene", "Article", "Episode", "Stage", "Level",
                                 "Phase", "Module", "Week", "Day", "Round", "Exercise", "Example", "Question", "Topic", "Session",
                                 "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve",
                                 "Thirteen", "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen", "Twenty", "Thirty",
                                 "Forty", "Fifty", "Hundred", "First", "Second", "Third", "Fourth", "Fifth", "Sixth", "Seventh",
                                 "Eighth", "Ninth", "Tenth", "Last", "Final"};
    return s;
}

// True when only spaces and tabs stand between `from` and the line's edge in direction `step`.
bool aloneToLineEdge(const QString& text, qsizetype from, int step)
{
    for (qsizetype at = from; at >= 0 && at < text.size(); at += step) {
        const QChar c = text[at];
        if (c == u'\n' || c == u'\r')
            return true;
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

const QSet<QString>& placePrepositions()
{
    static const QSet<QString> s{"in", "at", "from", "to", "near", "across", "through"};
    return s;
}

} // namespace

struct SystemLanguageAnalysis::Private {
    std::once_flag loaded;
    std::mutex lock; ///< hunspell and libexttextcat serve one caller at a time
    std::unique_ptr<Hunspell> hunspell;
    /// The dictionary's entries written with a capital: its proper names ("Ada", "Lovelace",
    /// "York"), but not the capitalised forms of ordinary words ("Quarterly", "Review").
    QSet<QString> properNames;
    void* textcat = nullptr;
    ~Private()
    {
        if (textcat)
            textcat_Done(textcat);
    }
    void load()
    {
        const QString dictionaries = QStringLiteral(QUORVEL_HUNSPELL_DIR);
        const QString aff = dictionaries + QStringLiteral("/en_US.aff"), dic = dictionaries + QStringLiteral("/en_US.dic");
        if (QFile::exists(aff) && QFile::exists(dic)) {
            hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
            readProperNames(dic);
        }
        const QByteArray folder = QFile::encodeName(QStringLiteral(QUORVEL_TEXTCAT_DIR)) + '/';
        textcat = special_textcat_Init((folder + "fpdb.conf").constData(), folder.constData());
    }
    void readProperNames(const QString& dic)
    {
        QFile file(dic);
        if (!file.open(QIODevice::ReadOnly))
            return;
        file.readLine(); // the entry count
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (line.isEmpty() || !QChar(line[0]).isUpper())
                continue;
            const qsizetype flags = line.indexOf('/');
            properNames.insert(QString::fromUtf8(flags >= 0 ? line.left(flags) : line.trimmed()));
        }
    }
    /// A word that may be part of a person's name: one of the dictionary's proper names, or a
    /// word it does not know at all ("Priya"). Without a dictionary every word may be.
    bool nameLike(QString word) const
    {
        if (!hunspell)
            return true;
        for (const QString& possessive : {QStringLiteral("'s"), QStringLiteral("\u2019s")})
            if (word.endsWith(possessive))
                word.chop(2);
        return properNames.contains(word) || !hunspell->spell(word.toUtf8().toStdString());
    }
};

SystemLanguageAnalysis::SystemLanguageAnalysis() : d(std::make_unique<Private>()) {}

SystemLanguageAnalysis::~SystemLanguageAnalysis() = default;

void SystemLanguageAnalysis::prepare()
{
    std::call_once(d->loaded, [this] { d->load(); });
}

QList<DocumentLanguageAnalysis::NameToken> SystemLanguageAnalysis::nameTokens(const QString& text)
{
    prepare();
    std::lock_guard guard(d->lock);
    const QList<Word> all = words(text);
    QList<NameToken> out;
    for (qsizetype i = 0; i < all.size();) {
        const QString word = text.mid(all[i].start, all[i].length);
        if (!capitalised(word) || !word[0].isLetter()) {
            out.append({all[i].start, all[i].length, std::nullopt});
            ++i;
            continue;
        }
        // A run of capitalised words separated by spaces only.
        qsizetype j = i + 1;
        while (j < all.size()) {
            const QString gap = text.mid(all[j - 1].start + all[j - 1].length, all[j].start - all[j - 1].start - all[j - 1].length);
            if (gap != QLatin1String(" ") || !capitalised(text.mid(all[j].start, all[j].length)))
                break;
            ++j;
        }
        QStringList run;
        for (qsizetype k = i; k < j; ++k)
            run.append(text.mid(all[k].start, all[k].length));
        const QString previous = i > 0 ? text.mid(all[i - 1].start, all[i - 1].length) : QString();
        // The word before the run, when it ends a sentence, makes the run's first word ordinary:
        // the last character before the run that is not white space ends a sentence, or there
        // is none.
        qsizetype last = all[i].start - 1;
        while (last >= 0 && text[last].isSpace())
            --last;
        const QChar end = last >= 0 ? text[last] : QChar();
        const bool sentenceStart = last < 0 || end == u'.' || end == u'!' || end == u'?' || end == u':';
        std::optional<NameKind> kind;
        qsizetype first = i;
        if (personTitles().contains(run.first()) && run.size() > 1) {
            first = i + 1;
            kind = NameKind::person;
        } else if (organisationWords().contains(run.last()) && run.size() > 1) {
            kind = NameKind::organization;
        } else if (run.size() == 1 && placeNames().contains(run.first())) {
            kind = NameKind::place;
        } else if (run.size() == 1 && !sentenceStart && placePrepositions().contains(previous)) {
            kind = NameKind::place;
        } else if (run.size() >= 2 && run.size() <= 4 && !(sentenceStart && stopWordLike(run.first()))) {
            // A line of capitalised words alone is a heading, and a numbered part is a title-case
            // phrase: neither is somebody's name.
            const qsizetype runEnd = all[j - 1].start + all[j - 1].length;
            const bool heading = aloneToLineEdge(text, all[i].start - 1, -1) && aloneToLineEdge(text, runEnd, 1);
            const bool numberedPart = std::any_of(run.cbegin(), run.cend(), [](const QString& w) { return partWords().contains(w); });
            const bool joined = std::any_of(run.cbegin() + 1, run.cend(), [](const QString& w) { return stopWordLike(w); });
            const QString next = j < all.size() ? text.mid(all[j].start, all[j].length) : QString();
            if (heading || numberedPart) {
                // a title-case phrase: no name
            } else if (placeKindWords().contains(run.last()) || placeLeadWords().contains(run.first()) || placeNames().contains(run.last())) {
                kind = NameKind::place;
            } else if (joined) {
                // "Board Of Directors", "University Of Leeds": names of bodies, never of a person.
                if (organisationWords().contains(run.first()))
                    kind = NameKind::organization;
            } else if (personVerbs().contains(next)
                       || std::all_of(run.cbegin(), run.cend(), [this](const QString& w) { return !calendarWords().contains(w) && d->nameLike(w); })) {
                kind = NameKind::person;
            }
        }
        if (!kind) {
            for (qsizetype k = i; k < j; ++k)
                out.append({all[k].start, all[k].length, std::nullopt});
        } else {
            for (qsizetype k = i; k < first; ++k)
                out.append({all[k].start, all[k].length, std::nullopt});
            out.append({all[first].start, all[j - 1].start + all[j - 1].length - all[first].start, kind});
        }
        i = j;
    }
    return out;
}

QList<DocumentLanguageAnalysis::WordToken> SystemLanguageAnalysis::wordTokens(const QString& text)
{
    prepare();
    std::lock_guard guard(d->lock);
    QList<WordToken> out;
    // A text repeats its words: each is looked up in the dictionary once.
    QHash<QString, std::optional<QString>> lemmas;
    for (const Word& w : words(text)) {
        WordToken token{w.start, w.length, std::nullopt};
        if (d->hunspell) {
            const QString word = text.mid(w.start, w.length);
            auto known = lemmas.constFind(word);
            if (known == lemmas.cend()) {
                std::vector<std::string> stems = d->hunspell->stem(word.toUtf8().toStdString());
                if (stems.empty())
                    stems = d->hunspell->stem(word.toLower().toUtf8().toStdString());
                known = lemmas.insert(word, stems.empty() ? std::nullopt : std::optional(QString::fromStdString(stems.front())));
            }
            token.lemma = *known;
        }
        out.append(token);
    }
    return out;
}

std::optional<QString> SystemLanguageAnalysis::dominantLanguage(const QString& text)
{
    prepare();
    std::lock_guard guard(d->lock);
    if (!d->textcat)
        return std::nullopt;
    const QByteArray sample = text.left(4000).toUtf8();
    const char* result = textcat_Classify(d->textcat, sample.constData(), size_t(sample.size()));
    if (!result)
        return std::nullopt;
    const QString answer = QString::fromUtf8(result);
    // "[en--utf8][de--utf8]" -> "en"; "SHORT" and "UNKNOWN" name no language.
    if (!answer.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const QString first = answer.mid(1, answer.indexOf(QLatin1Char(']')) - 1);
    const QString code = first.section(QStringLiteral("--"), 0, 0);
    if (code.isEmpty())
        return std::nullopt;
    return code;
}
