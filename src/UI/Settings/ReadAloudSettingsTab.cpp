#include "UI/Settings/ReadAloudSettingsTab.h"

#include "App/AppState.h"

#include <QSlider>

ReadAloudSettingsTab::ReadAloudSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Read Aloud"), parent)
{
    AppState* state = &context.state;
    QVBoxLayout* speech = section(QStringLiteral("Speech"));
    auto* rate = new QSlider(Qt::Horizontal, speech->parentWidget());
    rate->setObjectName(QStringLiteral("Speech Rate"));
    rate->setRange(50, 200); // 0.5× to 2.0×
    rate->setMinimumWidth(220);
    auto* value = new QLabel(speech->parentWidget());
    QHBoxLayout* line = row(speech, QStringLiteral("Speech Rate"));
    line->addWidget(rate);
    line->addWidget(value);
    auto refresh = [rate, value, state] {
        const QSignalBlocker block(rate);
        rate->setValue(int(state->speechRate() * 100 + 0.5));
        value->setText(QStringLiteral("%1×").arg(state->speechRate(), 0, 'f', 2));
    };
    refresh();
    connect(state, &AppState::speechRateChanged, rate, refresh);
    connect(rate, &QSlider::valueChanged, this, [state](int v) { state->setSpeechRate(v / 100.0); });
    toggle(speech, QStringLiteral("Highlight words while reading"), QStringLiteral("highlightWords"), true);
    caption(speech, QStringLiteral("The voices are chosen in the Read Aloud tab of the main window in this build."));
    finish();
}
