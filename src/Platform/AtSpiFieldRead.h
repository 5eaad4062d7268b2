#pragma once
// Several reads of one accessible element sent together: every call goes out before the first
// answer is waited for, so the other app answers them all in one turn of its event loop
// instead of one round trip each (about 0.7 ms apiece on a loaded desktop). Offsets given and
// kept here are the app's own offset unit (as its CaretOffset counts); the text state handed
// out is in UTF-16 indices as AtSpiElement::textState gives it. On the accessibility thread
// (asked elsewhere, the read is sent there and waited for).

#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "Platform/AtSpiAccess.h"

class AtSpiFieldRead {
public:
    /// What to ask for in the one turn.
    struct Want {
        bool states = false; ///< the state set (focused, multi-line, ...)
        bool role = false;   ///< the role (a password field's role)
        bool frame = false;  ///< the element's rectangle on screen
        bool text = false;   ///< the whole text, its length, the caret and the first selection
        std::vector<int> characterExtentsAt; ///< character rectangles at these offsets
        std::vector<int> attributeRunsAt;    ///< text attributes in force at these offsets
    };
    /// Sends every call of `want` to the element's app, then waits for all the answers (each
    /// bounded by the same 1 s timeout as a single read).
    static AtSpiFieldRead read(const AtSpiElement& element, const Want& want);

    std::optional<quint64> states;          ///< bit n: AtspiStateType n; none without an answer
    std::optional<uint> role;               ///< AtspiRole value
    std::optional<QRectF> frame;            ///< screen coordinates
    std::optional<AtSpiElement::TextState> textState;
    std::optional<int> caretOffset;         ///< the caret as the app counts it
    AtSpiAccess::OffsetUnit unit = AtSpiAccess::OffsetUnit::utf16;
    /// The answers at the offsets asked for; an offset the app could not place maps to none
    /// (to no attributes).
    std::map<int, std::optional<QRectF>> characterExtents;
    std::map<int, QHash<QString, QString>> attributeRuns;
    /// The app let a call go unanswered (no reply within the timeout), or the read could not run
    /// on the accessibility thread in time: it is not answering now, and what is missing here
    /// says nothing about the element.
    bool unanswered = false;

    /// What the reads of this process have cost so far (the benchmark's breakdown): turns,
    /// calls, the time spent waiting, and the last turns' calls ("GetState+GetRole"), at most 32.
    struct Totals {
        quint64 turns = 0;
        quint64 calls = 0;
        double waitMs = 0;
        QStringList lastTurns;
    };
    static Totals& totals();

    bool hasState(uint state) const { return states && ((*states >> state) & 1u); }
    bool isPasswordRole() const;
    bool isFocused() const;
    bool isMultiLine() const;
};
