// The unit each application counts text offsets in, and offsets turned from one unit to the other.
#include "Platform/AtSpiAccess.h"

#include "Platform/TextUnits.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {
/// What each application's offsets count, learned from its texts (asked on the accessibility
/// thread; tests forget it from theirs).
struct LearnedUnits {
    std::mutex lock;
    std::map<qint64, AtSpiAccess::OffsetUnit> units;
};
LearnedUnits& learnedUnits()
{
    static LearnedUnits learned;
    return learned;
}
}

namespace AtSpiAccess {

OffsetUnit offsetUnit(const AtSpiElement& element, const QString& text, int characterCount)
{
    const qint64 pid = element.processId();
    const qsizetype units16 = text.size();
    const qsizetype codePoints = TextUnits::codePointCount(text);
    LearnedUnits& learned = learnedUnits();
    std::unique_lock guard(learned.lock);
    if (units16 != codePoints) {
        // The text tells the two apart: learn the app's unit.
        if (characterCount == units16) {
            learned.units[pid] = OffsetUnit::utf16;
            return OffsetUnit::utf16;
        }
        if (characterCount == codePoints) {
            learned.units[pid] = OffsetUnit::codePoints;
            return OffsetUnit::codePoints;
        }
    }
    if (const auto it = learned.units.find(pid); it != learned.units.end())
        return it->second;
    guard.unlock();
    // Without astral characters both units agree on this text: every offset of it converts the
    // same either way, so the toolkit is not asked (a bus call).
    if (units16 == codePoints)
        return OffsetUnit::utf16;
    return element.toolkitName().compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0 ? OffsetUnit::utf16
                                                                                       : OffsetUnit::codePoints;
}

qsizetype toUtf16(const QString& text, int offset, OffsetUnit unit)
{
    if (offset <= 0)
        return 0;
    if (unit == OffsetUnit::utf16)
        return std::min<qsizetype>(offset, text.size());
    return TextUnits::utf16FromCodePoint(text, offset);
}

int fromUtf16(const QString& text, qsizetype index, OffsetUnit unit)
{
    const qsizetype clamped = std::clamp<qsizetype>(index, 0, text.size());
    return int(unit == OffsetUnit::utf16 ? clamped : TextUnits::codePointFromUtf16(text, clamped));
}

void resetLearnedUnits()
{
    LearnedUnits& learned = learnedUnits();
    std::lock_guard guard(learned.lock);
    learned.units.clear();
}

}
