#include "UI/Settings/AutoCompleteSettingsTab.h"

#include "App/AppState.h"

#include <QPushButton>
#include <QSlider>

AutoCompleteSettingsTab::AutoCompleteSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Auto-Complete"), parent)
{
    AppState* s = &context.state;
    QVBoxLayout* suggestions = section(QStringLiteral("Suggestions"));
    boundToggle(suggestions, QStringLiteral("Suggest during dictation"), [s] { return s->autoCompleteDuringDictation(); },
                [s](bool on) { s->setAutoCompleteDuringDictation(on); }, s, &AppState::autoCompleteDuringDictationChanged);
    boundToggle(suggestions, QStringLiteral("Emoji suggestions"), [s] { return s->autoCompleteEmojiEnabled(); },
                [s](bool on) { s->setAutoCompleteEmojiEnabled(on); }, s, &AppState::autoCompleteEmojiEnabledChanged);
    boundToggle(suggestions, QStringLiteral("Allow mid-line suggestions"), [s] { return s->autoCompleteAllowMidLine(); },
                [s](bool on) { s->setAutoCompleteAllowMidLine(on); }, s, &AppState::autoCompleteAllowMidLineChanged);
    boundToggle(suggestions, QStringLiteral("Multi-line suggestions"), [s] { return s->autoCompleteMultiLine(); },
                [s](bool on) { s->setAutoCompleteMultiLine(on); }, s, &AppState::autoCompleteMultiLineChanged);
    boundToggle(suggestions, QStringLiteral("Include trailing space"), [s] { return s->autoCompleteIncludeTrailingSpace(); },
                [s](bool on) { s->setAutoCompleteIncludeTrailingSpace(on); }, s, &AppState::autoCompleteIncludeTrailingSpaceChanged);

    QVBoxLayout* contextSection = section(QStringLiteral("Context"));
    boundToggle(contextSection, QStringLiteral("Use clipboard context"), [s] { return s->autoCompleteUseClipboard(); },
                [s](bool on) { s->setAutoCompleteUseClipboard(on); }, s, &AppState::autoCompleteUseClipboardChanged);
    boundToggle(contextSection, QStringLiteral("Use visible screen text (OCR)"), [s] { return s->autoCompleteUseScreenOCR(); },
                [s](bool on) { s->setAutoCompleteUseScreenOCR(on); }, s, &AppState::autoCompleteUseScreenOCRChanged);

    QVBoxLayout* timing = section(QStringLiteral("Completion Length"));
    auto* delay = new QSlider(Qt::Horizontal, timing->parentWidget());
    delay->setObjectName(QStringLiteral("suggestionDelay"));
    delay->setRange(1, 20); // 0.05 s steps from 0.05 to 1.0 s
    delay->setValue(int(s->autoCompleteDelay() / 0.05 + 0.5));
    connect(delay, &QSlider::valueChanged, this, [s](int v) { s->setAutoCompleteDelay(v * 0.05); });
    row(timing, QStringLiteral("Suggestion delay"))->addWidget(delay);
    auto* words = new QComboBox(timing->parentWidget());
    words->setObjectName(QStringLiteral("maxWords"));
    for (int n : {3, 6, 12})
        words->addItem(QStringLiteral("%1 words").arg(n), n);
    words->setCurrentIndex(indexOfData(words, s->autoCompleteMaxWords()));
    connect(words, &QComboBox::activated, this, [s, words](int i) { s->setAutoCompleteMaxWords(words->itemData(i).toInt()); });
    row(timing, QStringLiteral("Maximum completion length"))->addWidget(words);

    QVBoxLayout* more = section(QStringLiteral("More"));
    auto* personalize = new QPushButton(QStringLiteral("Edit your context in Personalization"), more->parentWidget());
    auto select = context.select;
    connect(personalize, &QPushButton::clicked, this, [select] {
        if (select)
            select(SettingsTab::personalization);
    });
    more->addWidget(personalize, 0, Qt::AlignLeft);
    auto* models = new QPushButton(QStringLiteral("Choose the language model in Models"), more->parentWidget());
    connect(models, &QPushButton::clicked, this, [select] {
        if (select)
            select(SettingsTab::models);
    });
    more->addWidget(models, 0, Qt::AlignLeft);
    finish();
}
