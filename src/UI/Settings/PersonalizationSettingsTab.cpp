#include "UI/Settings/PersonalizationSettingsTab.h"

#include "Base/DebugConsole.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "TextProcessing/TextProcessingService.h"
#include "TextProcessing/TextProcessingSettings.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/CategoryItems.h"
#include "UI/Settings/CategorySettingsView.h"
#include "UI/Settings/ContextSuggestionSheet.h"
#include "TextProcessing/SettingsTable.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
const QString kRequest = QStringLiteral("Analyze user profile");

QString categoryCaption(AppCategory c)
{
    switch (c) {
    case AppCategory::communication: return QStringLiteral("Mail, Messages, Slack, Teams, Discord, mail.example.com, *.chat.example.com");
    case AppCategory::productivity: return QStringLiteral("Notes, Pages, Word, Google Docs, docs.example.com, notes.example.com");
    case AppCategory::developer: return QStringLiteral("Xcode, VS Code, Terminal, Claude, Cursor, code.example.com, answers.example.com");
    case AppCategory::other: break;
    }
    return QStringLiteral("Apps and URLs not in other categories");
}

QPlainTextEdit* editor(QWidget* parent, const QFont& font, int minHeight, int maxHeight)
{
    auto* e = new QPlainTextEdit(parent);
    e->setFont(font);
    e->setMinimumHeight(minHeight);
    e->setMaximumHeight(maxHeight);
    return e;
}
}

QString PersonalizationSettingsTab::defaultWritingStyle()
{
    return QStringLiteral("Write in a friendly, professional voice. Keep sentences short, concise and readable.");
}

QString PersonalizationSettingsTab::buildAnalysisPrompt(const QStringList& samples, const QString& context)
{
    const QStringList recent = samples.mid(qMax(0, int(samples.size()) - analyzedSamples));
    return QStringLiteral("Analyze these dictation samples from a user and create a brief personal context profile.\n\n## Dictation Samples:\n") +
           recent.join(QStringLiteral("\n---\n")) + QStringLiteral("\n\n## Current Context (if any):\n") +
           (context.isEmpty() ? QStringLiteral("None") : context) +
           QStringLiteral("\n\n## Instructions:\nCreate a concise profile (max 3-4 sentences, under 400 characters) that captures:\n"
                          "1. Their likely profession/role based on vocabulary and topics\n"
                          "2. Their communication style (formal/casual, concise/detailed)\n"
                          "3. Common topics or domains they discuss\n"
                          "4. Any notable patterns (technical terms, industry jargon)\n\n"
                          "Focus on SIGNIFICANT patterns, not every detail. The profile should help an AI assistant personalize text "
                          "processing.\n\nReturn ONLY the profile text, no explanations or formatting.");
}

QString PersonalizationSettingsTab::trimSuggestion(const QString& answer) { return answer.trimmed().left(suggestionLength); }

void PersonalizationSettingsTab::analyzeWithLocalModel(const QString& instructions, std::function<void(std::expected<QString, QString>)> done)
{
    analyzeWith(TextProcessingService::shared(), instructions, std::move(done));
}

void PersonalizationSettingsTab::analyzeWith(TextProcessingService& service, const QString& instructions,
                                             std::function<void(std::expected<QString, QString>)> done)
{
    service.processWithCustomPrompt(kRequest, TextProcessingMode::customPrompt, TonePreference::professional, instructions,
                                    [&service, done](const QString& text) {
                                        // The service hands back its input when the model could not run.
                                        if (text == kRequest) {
                                            const auto failure = service.lastError();
                                            done(std::unexpected(failure ? failure->description()
                                                                         : QStringLiteral("The language model gave no answer.")));
                                            return;
                                        }
                                        done(text);
                                    });
}

PersonalizationSettingsTab::PersonalizationSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Personalization"), parent), m_context(context),
      m_text(context.textProcessing ? *context.textProcessing : TextProcessingSettings::shared())
{
    SettingsStore* store = &context.settings;
    QVBoxLayout* profile = section(QStringLiteral("Profile"));
    auto* name = new QLineEdit(profile->parentWidget());
    name->setObjectName(Settings::userName.key);
    name->setPlaceholderText(QStringLiteral("Your name"));
    profile->addWidget(name);
    follow(Settings::userName, name, [name, store] {
        const QString v = store->value(Settings::userName);
        if (name->text() != v)
            name->setText(v);
    });
    connect(name, &QLineEdit::textEdited, this, [store](const QString& t) { store->set(Settings::userName, t); });
    caption(profile, QStringLiteral("Used to personalize AI responses and identify you in speaker diarization. Synced with your other "
                                    "computers through the sync file."));

    QVBoxLayout* about = section(QStringLiteral("About You"));
    caption(about, QStringLiteral("Tell the AI about yourself to get better personalized results."));
    m_about = editor(about->parentWidget(), Theme::font(14, QFont::Normal), 80, 120);
    m_about->setObjectName(Settings::globalUserContext.key);
    m_about->setPlainText(m_text.globalUserContext());
    about->addWidget(m_about);
    m_aboutExample = caption(about, QStringLiteral("e.g. I'm a developer at a small company. I prefer concise, technical writing. I often "
                                                   "talk about C++, build systems and release planning."));
    QFont italic = m_aboutExample->font();
    italic.setItalic(true);
    m_aboutExample->setFont(italic);
    connect(m_about, &QPlainTextEdit::textChanged, this, [this] {
        if (m_about->toPlainText() != m_text.globalUserContext())
            m_text.setGlobalUserContext(m_about->toPlainText());
        m_aboutExample->setVisible(m_about->toPlainText().isEmpty());
    });
    m_aboutExample->setVisible(m_about->toPlainText().isEmpty());
    auto* analyzeRow = new QHBoxLayout;
    m_analyze = new QPushButton(Icons::symbol(QStringLiteral("sparkles"), Color::accent(*store)), QStringLiteral("Analyze && Suggest"),
                                about->parentWidget());
    connect(m_analyze, &QPushButton::clicked, this, &PersonalizationSettingsTab::analyzeContext);
    analyzeRow->addWidget(m_analyze);
    analyzeRow->addStretch();
    m_count = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), about->parentWidget());
    m_count->setObjectName(QStringLiteral("sampleCount"));
    analyzeRow->addWidget(m_count);
    about->addLayout(analyzeRow);
    m_needMore = caption(about, QStringLiteral("Dictate more to collect samples for AI analysis (need at least 5)"));
    m_error = caption(about, QString(), Theme::themeError());
    m_error->setObjectName(QStringLiteral("analysisError"));
    m_error->hide();
    caption(about, QStringLiteral("This context is included in all AI text processing to personalize results. Synced with your other "
                                  "computers through the sync file."));

    QVBoxLayout* style = section(QStringLiteral("Writing Style"));
    caption(style, QStringLiteral("Tell the AI how you want it to write — tone, formality, length, formatting. Used by auto-complete, "
                                  "dictation processing, and summaries."));
    m_style = editor(style->parentWidget(), Theme::font(12, QFont::Normal, Theme::FontDesign::Monospaced), 70, 110);
    m_style->setObjectName(Settings::aiCustomInstructions.key);
    style->addWidget(m_style);
    m_styleExample = caption(style, QStringLiteral("Example: \"%1\"").arg(defaultWritingStyle()));
    m_styleExample->setFont(italic);
    follow(Settings::aiCustomInstructions, m_style, [this, store] {
        const QString v = store->value(Settings::aiCustomInstructions);
        if (m_style->toPlainText() != v)
            m_style->setPlainText(v);
        m_styleExample->setVisible(v.isEmpty());
    });
    connect(m_style, &QPlainTextEdit::textChanged, this, [this, store] {
        if (m_style->toPlainText() != store->value(Settings::aiCustomInstructions))
            store->set(Settings::aiCustomInstructions, m_style->toPlainText());
    });
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch();
    auto* reset = new QPushButton(QStringLiteral("Reset to Default"), style->parentWidget());
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, [store] { store->set(Settings::aiCustomInstructions, defaultWritingStyle()); });
    resetRow->addWidget(reset);
    style->addLayout(resetRow);
    caption(style, QStringLiteral("Replaces the old per-feature \"Custom AI Instructions\" inputs. Synced with your other computers through the "
                                  "sync file."));

    QVBoxLayout* options = section(QStringLiteral("Processing Options"));
    // The same keys TextProcessingSettings reads.
    toggle(options, QStringLiteral("Auto-process by detected app"), Settings::autoProcessByApp);
    caption(options, QStringLiteral("Automatically process dictated text based on the app you're using"));
    // Dictated text is always delivered at once on Linux: the switch is shown, greyed, with why.
    ToggleSwitch* preview = toggle(options, QStringLiteral("Show preview before inserting"), Settings::showProcessingPreview);
    preview->setEnabled(false);
    preview->setToolTip(QStringLiteral("Not available in this version: processed text is inserted at once."));
    caption(options, QStringLiteral("Not available in this version: processed text is inserted at once, without a preview."));

    QVBoxLayout* categories = section(QStringLiteral("Categories"));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_segments = new QButtonGroup(this);
    for (AppCategory c : AppCategories::allCases()) {
        auto* b = new QToolButton(categories->parentWidget());
        b->setObjectName(QStringLiteral("segment:") + AppCategories::rawValue(c));
        b->setText(AppCategories::rawValue(c));
        b->setIcon(Icons::symbol(CategoryItems::symbol(c)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_segments->addButton(b, int(c));
        segments->addWidget(b);
    }
    m_segments->setExclusive(true);
    categories->addLayout(segments);
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) { selectCategory(AppCategory(id)); });
    m_categoryColumn = new QVBoxLayout;
    categories->addLayout(m_categoryColumn);
    m_categoryCaption = caption(categories, QString());
    m_categoryCaption->setObjectName(QStringLiteral("categoryCaption"));
    showCategory();

    follow(Settings::recentDictationSamples, this, [this] { refreshSamples(); });
    follow(Settings::globalUserContext, this, [this] {
        if (m_about->toPlainText() != m_text.globalUserContext())
            m_about->setPlainText(m_text.globalUserContext());
    });
    finish();
}

PersonalizationSettingsTab::~PersonalizationSettingsTab() = default;
ContextSuggestionSheet* PersonalizationSettingsTab::suggestionSheet() const { return m_sheet; }
CategorySettingsView* PersonalizationSettingsTab::categoryEditor() const { return m_editor; }

void PersonalizationSettingsTab::refreshSamples()
{
    const int count = int(m_text.recentDictationSamples().size());
    m_count->setText(QStringLiteral("%1 samples collected").arg(count));
    m_analyze->setEnabled(!m_analyzing && count >= minimumSamples);
    m_analyze->setText(m_analyzing ? QStringLiteral("Analyzing…") : QStringLiteral("Analyze && Suggest"));
    m_needMore->setVisible(count < minimumSamples);
    m_analyze->setToolTip(m_analyzing ? QStringLiteral("The profile is being analyzed.") : count < minimumSamples ? m_needMore->text() : QString());
}

void PersonalizationSettingsTab::selectCategory(AppCategory category)
{
    m_category = category;
    showCategory();
}

void PersonalizationSettingsTab::showCategory()
{
    if (QAbstractButton* b = m_segments->button(int(m_category)))
        b->setChecked(true);
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
    }
    if (m_text.categorySettings.contains(m_category)) {
        TextProcessingSettings* text = &m_text;
        // A write lands in the category selected at the moment of the write, and is saved.
        m_editor = new CategorySettingsView(
            m_category, m_text, settings(),
            [this, text](const AppPersonalization& p) {
                text->categorySettings.insert(m_category, p);
                text->save();
            },
            [this] { showAppPicker(); }, body());
        m_categoryColumn->addWidget(m_editor);
    }
    m_categoryCaption->setText(categoryCaption(m_category));
}

void PersonalizationSettingsTab::showAppPicker()
{
    auto* sheet = new AppPickerSheet(m_category, m_text, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void PersonalizationSettingsTab::analyzeContext()
{
    const QStringList samples = m_text.recentDictationSamples();
    if (m_analyzing || samples.size() < minimumSamples || !m_context.analyzeProfile)
        return;
    m_analyzing = true;
    m_error->hide();
    refreshSamples();
    DebugConsole::shared().log(QStringLiteral("Analyzing %1 dictation samples for the profile").arg(qMin(int(samples.size()), analyzedSamples)),
                               DebugConsole::LogLevel::info, QStringLiteral("Settings"));
    QPointer<PersonalizationSettingsTab> self(this);
    m_context.analyzeProfile(buildAnalysisPrompt(samples, m_text.globalUserContext()), [self](std::expected<QString, QString> answer) {
        if (!self)
            return;
        self->m_analyzing = false;
        self->refreshSamples();
        if (!answer) {
            // Nothing is offered, so accepting can't replace the profile with the request.
            self->m_error->setText(QStringLiteral("The analysis failed: %1").arg(answer.error()));
            self->m_error->show();
            return;
        }
        self->m_suggested = trimSuggestion(*answer);
        auto* sheet = new ContextSuggestionSheet(
            self->m_text.globalUserContext(), *self->m_suggested, [self](const QString& text) { if (self) self->acceptSuggestion(text); }, {},
            self);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        self->m_sheet = sheet;
        sheet->open();
    });
}

void PersonalizationSettingsTab::acceptSuggestion(const QString& text)
{
    m_text.setGlobalUserContext(text);
    m_text.setRecentDictationSamples({});
}

#include "moc_PersonalizationSettingsTab.cpp"
