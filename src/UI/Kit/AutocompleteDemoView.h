#pragma once
// A self-running demo of inline completion: a sentence is typed, a grey suggestion appears
// after the caret, the "Tab" cap lights up and the suggestion is taken, for three everyday
// situations in turn. The timeline is a pure step function; the widget drives it with timers
// while it is on screen and stops them when it leaves.

#include <QWidget>
#include <chrono>

class QLabel;
class QTimer;

class AutocompleteDemoView : public QWidget {
    Q_OBJECT
public:
    struct Scenario {
        QString prefix;
        QString typed;
        QString suggestion;
        QString caption;
    };
    static const QList<Scenario>& demoScenarios();

    /// Where the demo stands; `step` tells what happens next.
    struct State {
        enum class Phase { reset, typing, ghost, accepted, next } phase = Phase::reset;
        int scenarioIndex = 0;
        int typedCount = 0; ///< user-perceived characters of the typed text shown
        bool ghostVisible = false;
        bool tabHintActive = false;
        bool accepted = false;
        bool operator==(const State&) const = default;
    };
    /// One move of the timeline: the state after it and how long to wait before the next.
    static std::pair<State, std::chrono::milliseconds> step(const State& state);
    /// The shown text: prefix, typed part, taken or ghost suggestion.
    static QString typedSoFar(const State& state);

    explicit AutocompleteDemoView(QWidget* parent = nullptr);
    const State& state() const { return m_state; }
    bool isRunning() const;
    bool caretVisible() const { return m_caret; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startDemo();
    void stopDemo();
    void advance();
    void render();

    State m_state;
    bool m_caret = true;
    QTimer* m_stepTimer;
    QTimer* m_blinkTimer;
    QLabel* m_caption;
    QLabel* m_field;
    QWidget* m_hint;
    QLabel* m_tabCap;
};
