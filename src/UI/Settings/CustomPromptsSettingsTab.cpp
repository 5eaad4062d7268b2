#include "UI/Settings/CustomPromptsSettingsTab.h"

#include "Base/DebugConsole.h"
#include "Base/Theme.h"
#include "Store/CustomSummaryPrompt.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {
struct PromptPreset {
    const char* name;
    const char* icon;
    const char* description;
};
const PromptPreset kPresets[] = {
    {"Summary", "sparkles", "Provide an overview, key points, decisions, and action items from this transcript."},
    {"Action Plan", "checklist", "Create a clear action plan with prioritized tasks, deadlines if mentioned, and next steps."},
    {"Study Notes", "book.pages", "Extract definitions, key concepts, and important details as structured study notes."},
    {"Email Draft", "envelope", "Convert this into a concise, professional email draft capturing the main points."},
    {"Diary Entry", "heart.text.clipboard", "Summarize this as a personal diary entry. Focus on emotions, personal insights, and reflections."},
};

QWidget* presetRow(const QString& icon, const QString& name, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* mark = ScreenWidgets::symbol(icon, Theme::themeTextSecondary(), 16, row);
    mark->setFixedWidth(20);
    line->addWidget(mark);
    auto* column = new QVBoxLayout;
    column->addWidget(ScreenWidgets::text(name, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), row));
    QLabel* description = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), row);
    description->setWordWrap(true);
    column->addWidget(description);
    line->addLayout(column, 1);
    return row;
}
}

const QList<CustomPromptsSettingsPlaceholder::Suggestion>& CustomPromptsSettingsPlaceholder::suggestions()
{
    static const QList<Suggestion> list{
        {QStringLiteral("Diary Reflection"), QStringLiteral("heart.text.clipboard"),
         QStringLiteral("Summarize this as a personal diary entry. Focus on emotions, personal insights, and reflections.")},
        {QStringLiteral("Study Notes"), QStringLiteral("book.pages"),
         QStringLiteral("Extract definitions, key concepts, and important details as structured study notes.")},
        {QStringLiteral("Action Plan"), QStringLiteral("checklist"),
         QStringLiteral("Create a clear action plan with prioritized tasks, deadlines if mentioned, and next steps.")},
        {QStringLiteral("Email Draft"), QStringLiteral("envelope"),
         QStringLiteral("Convert this into a concise, professional email draft capturing the main points.")},
    };
    return list;
}

CustomPromptsSettingsPlaceholder::CustomPromptsSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Summary Prompts"), parent), m_context(context)
{
    QVBoxLayout* builtIn = section(QStringLiteral("Built-in Prompts"));
    for (const PromptPreset& p : kPresets)
        builtIn->addWidget(presetRow(QString::fromLatin1(p.icon), QString::fromLatin1(p.name), QString::fromLatin1(p.description),
                                     builtIn->parentWidget()));

    QVBoxLayout* create = section(QStringLiteral("Create Custom Prompt"));
    m_name = new QLineEdit(create->parentWidget());
    m_name->setObjectName(QStringLiteral("promptName"));
    m_name->setPlaceholderText(QStringLiteral("Prompt name"));
    create->addWidget(m_name);
    m_text = new QPlainTextEdit(create->parentWidget());
    m_text->setObjectName(QStringLiteral("promptText"));
    m_text->setMinimumHeight(80);
    create->addWidget(m_text);
    m_save = new QPushButton(QStringLiteral("Save Prompt"), create->parentWidget());
    create->addWidget(m_save, 0, Qt::AlignLeft);
    m_status = caption(create, QString());
    m_status->setObjectName(QStringLiteral("promptStatus"));
    connect(m_name, &QLineEdit::textChanged, this, &CustomPromptsSettingsPlaceholder::updateSave);
    connect(m_text, &QPlainTextEdit::textChanged, this, &CustomPromptsSettingsPlaceholder::updateSave);
    connect(m_save, &QPushButton::clicked, this, &CustomPromptsSettingsPlaceholder::savePrompt);
    updateSave();

    QVBoxLayout* suggested = section(QStringLiteral("Suggestions"));
    for (const Suggestion& s : suggestions()) {
        auto* button = new LayoutButton(suggested->parentWidget());
        button->setObjectName(s.name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(4, 4, 4, 4);
        line->addWidget(presetRow(s.icon, s.name, s.prompt, button), 1);
        line->addWidget(ScreenWidgets::text(QStringLiteral("Use"), Theme::font(11, QFont::Normal), Theme::themeInfo(), button));
        connect(button, &QPushButton::clicked, this, [this, s] { applySuggestion(s); });
        suggested->addWidget(button);
    }
    finish();
}

void CustomPromptsSettingsPlaceholder::updateSave()
{
    m_save->setVisible(!m_name->text().isEmpty() && !m_text->toPlainText().isEmpty());
}

void CustomPromptsSettingsPlaceholder::applySuggestion(const Suggestion& suggestion)
{
    m_name->setText(suggestion.name);
    m_text->setPlainText(suggestion.prompt);
    m_icon = suggestion.icon;
}

void CustomPromptsSettingsPlaceholder::savePrompt()
{
    if (m_name->text().isEmpty() || m_text->toPlainText().isEmpty() || !m_context.withRecordStore)
        return;
    CustomSummaryPrompt record = CustomSummaryPrompt::make(m_name->text(), m_icon, m_text->toPlainText(), 0);
    m_save->setEnabled(false);
    m_status->setText(QStringLiteral("Saving…"));
    QPointer<CustomPromptsSettingsPlaceholder> self(this);
    m_context.withRecordStore([self, record](RecordStore& store) mutable {
        auto saved = store.insert(record);
        if (!self)
            return;
        self->m_save->setEnabled(true);
        if (!saved) {
            // The form keeps what was typed, so nothing is lost.
            DebugConsole::shared().log(QStringLiteral("Saving a summary prompt failed"), DebugConsole::LogLevel::error,
                                       QStringLiteral("Settings"));
            self->m_status->setText(QStringLiteral("The prompt could not be saved: %1").arg(saved.error().text()));
            return;
        }
        self->m_name->clear();
        self->m_text->clear();
        self->m_status->setText(QStringLiteral("Saved \"%1\".").arg(record.name));
    });
}

#include "moc_CustomPromptsSettingsTab.cpp"
