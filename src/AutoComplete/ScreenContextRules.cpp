#include "AutoComplete/ScreenContextRules.h"

#include "AutoComplete/SuggestionTextChecks.h"

#include <QStringList>

using namespace SuggestionTextChecks;

namespace ScreenContextRules {

bool looksLikeProse(const QString& text)
{
    const QStringList words = splitWords(text);
    if (words.size() < 8)
        return false;
    struct Word {
        bool candidate = false;
        bool clean = false;
        bool endsSentence = false;
    };
    std::vector<Word> info;
    int candidates = 0, clean = 0;
    for (const QString& word : words) {
        const std::u32string w = scalars(word);
        size_t b = 0, e = w.size();
        while (b < e && !isLetterOrNumber(w[b]))
            ++b;
        while (e > b && !isLetterOrNumber(w[e - 1]))
            --e;
        Word i;
        if (e - b >= 2) {
            i.candidate = true;
            ++candidates;
            bool ok = true;
            for (size_t k = b; k < e && ok; ++k) {
                const char32_t c = w[k];
                ok = isLetter(c) || c == U'\'';
                if (ok && k + 1 < e && QChar::isLower(c) && QChar::isUpper(w[k + 1]))
                    ok = false;
            }
            i.clean = ok;
            if (ok) {
                ++clean;
                i.endsSentence = word.endsWith(QLatin1Char('.')) || word.endsWith(QLatin1Char('!'))
                    || word.endsWith(QLatin1Char('?'));
            }
        }
        info.push_back(i);
    }
    if (candidates < 6 || double(clean) / candidates < 0.5)
        return false;
    int run = 0;
    for (const Word& w : info) {
        if (!w.clean) {
            run = 0;
            continue;
        }
        ++run;
        if (w.endsSentence && run >= 5)
            return true;
    }
    return false;
}

std::optional<QString> acceptedClipboardText(const QString& clipboard)
{
    const QString t = trimmed(clipboard);
    if (t.isEmpty())
        return std::nullopt;
    const size_t n = scalars(t).size();
    if (n < 10 || n > 500 || t.startsWith(QStringLiteral("http")) || t.startsWith(QLatin1Char('/'))
        || t.contains(QStringLiteral("func ")) || t.contains(QStringLiteral("def ")))
        return std::nullopt;
    return firstCharacters(t, 300);
}

std::optional<QRectF> ocrCrop(const QRectF& window, const QRectF& field)
{
    const double wx = window.x(), wy = window.y(), ww = window.width(), wh = window.height();
    const double ex = field.x(), ey = field.y(), ew = field.width(), eh = field.height();
    const double left = ex - wx - 40;
    const double x = std::max(left, 0.0);
    const double availableWidth = left >= 0 ? ww - left : ww;
    const double width = std::min(ew + 80, availableWidth);
    const double top = wh - ((ey - wy - 40) + (eh + 260));
    const double y = std::max(top, 0.0);
    const double availableHeight = top >= 0 ? wh - top : wh;
    const double height = std::min(eh + 260, availableHeight);
    if (width >= 50 && height >= 30)
        return QRectF(x, y, width, height);
    return std::nullopt;
}
}
