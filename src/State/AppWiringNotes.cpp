#include "State/AppWiringNotes.h"

#include "State/AppState.h"

namespace {
class AppPendingDictation : public PendingDictation {
public:
    AppPendingDictation(AppState& state, QObject* parent) : PendingDictation(parent), m_state(state)
    {
        connect(&state.dictationStatus(), &DictationStatus::pendingDictationTextChanged, this, &PendingDictation::changed);
    }
    std::optional<QString> take() override
    {
        const std::optional<QString> text = m_state.dictationStatus().pendingDictationText();
        if (!text || text->isEmpty())
            return std::nullopt;
        m_state.dictationStatus().setPendingDictationText(std::nullopt);
        return text;
    }

private:
    AppState& m_state;
};
}

PendingDictation* makePendingDictation(AppState& state, QObject* parent) { return new AppPendingDictation(state, parent); }
