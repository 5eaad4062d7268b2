#include "UI/Settings/CategorySettingsView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/CategoryItems.h"
#include "UI/Settings/SettingsTab.h"
#include "UI/Settings/PromptEditorView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QColor dimmed()
{
    QColor c = Theme::themeTextSecondary();
    c.setAlphaF(0.6);
    return c;
}

template <class E>
QComboBox* picker(const QString& name, const QList<E>& cases, E value, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(name);
    for (E c : cases)
        combo->addItem(displayName(c), int(c));
    combo->setCurrentIndex(cases.indexOf(value));
    return combo;
}

QPushButton* addRow(const QString& text, const QColor& accent, QWidget* parent)
{
    auto* b = new QPushButton(Icons::symbol(QStringLiteral("plus.circle.fill"), accent), text, parent);
    b->setObjectName(text);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 0;"));
    return b;
}
}

CategorySettingsView::CategorySettingsView(AppCategory category, TextProcessingSettings& settings, SettingsStore& store,
                                           std::function<void(const AppPersonalization&)> write, std::function<void()> showAppPicker,
                                           QWidget* parent)
    : QWidget(parent), m_category(category), m_settings(settings), m_store(store), m_write(std::move(write)), m_showAppPicker(std::move(showAppPicker))
{
    setObjectName(QStringLiteral("categorySettings"));
    SettingsTabs::ensureIcons();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    connect(&m_settings, &TextProcessingSettings::changed, this, [this] { QMetaObject::invokeMethod(this, &CategorySettingsView::rebuild, Qt::QueuedConnection); });
    rebuild();
}

QString CategorySettingsView::patternsTitle(int patterns) { return QStringLiteral("URL Patterns (%1)").arg(patterns); }
QString CategorySettingsView::itemsTitle(int apps, int patterns) { return QStringLiteral("Items in this category (%1)").arg(apps + patterns); }

QString CategorySettingsView::emojiCaption(EmojiMode mode)
{
    switch (mode) {
    case EmojiMode::suggestOnly: return QStringLiteral("Suggest emojis but don't insert");
    case EmojiMode::autoAdd: return QStringLiteral("Add relevant emojis naturally");
    case EmojiMode::generous: return QStringLiteral("Add emojis liberally for expressive messages");
    case EmojiMode::none: break;
    }
    return {};
}

QString CategorySettingsView::imageCaption(ImageGenerationMode mode)
{
    switch (mode) {
    case ImageGenerationMode::onRequest: return QStringLiteral("Generate when user says 'create image' or 'generate image'");
    case ImageGenerationMode::autoDetect: return QStringLiteral("Automatically detect image requests in speech");
    case ImageGenerationMode::disabled: break;
    }
    return {};
}

QString CategorySettingsView::genmojiCaption(GenmojiMode mode)
{
    return mode == GenmojiMode::onRequest ? QStringLiteral("Generate when user says 'create emoji' or 'make genmoji'") : QString();
}

QString CategorySettingsView::promptFor(const AppPersonalization& p, AppCategory category)
{
    return p.customPrompt.value_or(AppPersonalization::defaultPrompt(category));
}

AppPersonalization CategorySettingsView::current() const
{
    return m_settings.categorySettings.value(m_category, AppPersonalization::categoryDefault(m_category));
}

void CategorySettingsView::change(const std::function<void(AppPersonalization&)>& edit)
{
    AppPersonalization p = current();
    edit(p);
    if (m_write)
        m_write(p);
}

void CategorySettingsView::openPromptEditor()
{
    const QString title = AppCategories::rawValue(m_category) + QStringLiteral(" Prompt");
    auto* sheet = new PromptEditorView(title, promptFor(current(), m_category), AppPersonalization::defaultPrompt(m_category),
                                       [this](const QString& text) { change([&](AppPersonalization& p) { p.customPrompt = text; }); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void CategorySettingsView::openURLPatternEditor()
{
    auto* sheet = new URLPatternEditorSheet(m_category, m_settings, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void CategorySettingsView::rebuild()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_content);
    const AppPersonalization p = current();
    const QString title = AppCategories::rawValue(m_category);

    auto* enabled = new ToggleSwitch(QStringLiteral("AI Processing for %1 apps").arg(title), m_content);
    enabled->setObjectName(QStringLiteral("categoryEnabled"));
    enabled->setChecked(p.isEnabled);
    connect(enabled, &QCheckBox::clicked, this, [this](bool on) { change([on](AppPersonalization& x) { x.isEnabled = on; }); });
    column->addWidget(enabled);

    const QColor cardColour = p.isEnabled ? Theme::themeInfo() : dimmed();
    auto* card = new Card(m_content, ScreenWidgets::withAlpha(cardColour, 0.1), QColor(), 8);
    card->setObjectName(QStringLiteral("statusCard"));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->setSpacing(12);
    cardRow->addWidget(ScreenWidgets::symbol(p.isEnabled ? QStringLiteral("brain.head.profile") : QStringLiteral("bolt.fill"), cardColour, 14, card),
                       0, Qt::AlignTop);
    auto* cardText = new QVBoxLayout;
    cardText->setSpacing(2);
    cardText->addWidget(ScreenWidgets::text(p.isEnabled ? QStringLiteral("AI Processing Enabled") : QStringLiteral("AI Processing Disabled"),
                                            Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), card));
    QLabel* description = ScreenWidgets::text(
        p.isEnabled ? QStringLiteral("Dictation will use the on-device language model to apply the personalization rules below. This adds "
                                     "context awareness but may take slightly longer. Best for apps where accuracy and formatting matter.")
                    : QStringLiteral("Dictation will type text directly without AI processing. This is faster but won't apply personalization "
                                     "rules. Best for apps where speed is more important than formatting."),
        Theme::font(11, QFont::Normal), dimmed(), card);
    description->setWordWrap(true);
    cardText->addWidget(description);
    cardRow->addLayout(cardText, 1);
    column->addWidget(card);

    if (p.isEnabled) {
        auto* useContext = new ToggleSwitch(QStringLiteral("Use surrounding text context"), m_content);
        useContext->setChecked(p.useContext);
        connect(useContext, &QCheckBox::clicked, this, [this](bool on) { change([on](AppPersonalization& x) { x.useContext = on; }); });
        column->addWidget(useContext);
        column->addWidget(ScreenWidgets::text(p.useContext ? QStringLiteral("AI will read nearby text to better understand context and improve results")
                                                           : QStringLiteral("AI processes only your dictated text without reading surrounding content"),
                                              Theme::font(11, QFont::Normal), dimmed(), m_content));
        column->addWidget(ScreenWidgets::line(m_content));
        auto addPicker = [&](const QString& label, QComboBox* combo, const QString& captionText) {
            auto* line = new QHBoxLayout;
            line->addWidget(ScreenWidgets::text(label, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), m_content));
            line->addStretch();
            line->addWidget(combo);
            column->addLayout(line);
            if (!captionText.isEmpty()) {
                QLabel* c = ScreenWidgets::text(captionText, Theme::font(11, QFont::Normal), dimmed(), m_content);
                c->setObjectName(label + QStringLiteral(" caption"));
                column->addWidget(c);
            }
        };
        const QList<TextProcessingMode> modes{TextProcessingMode::none, TextProcessingMode::grammarOnly, TextProcessingMode::grammarAndTone,
                                              TextProcessingMode::fullRewrite, TextProcessingMode::customPrompt};
        QComboBox* mode = picker(QStringLiteral("Processing Mode"), modes, p.processingMode, m_content);
        connect(mode, &QComboBox::activated, this, [this, mode](int i) {
            const auto v = TextProcessingMode(mode->itemData(i).toInt());
            change([v](AppPersonalization& x) { x.processingMode = v; });
        });
        addPicker(QStringLiteral("Processing Mode"), mode, QString());
        const QList<TonePreference> tones{TonePreference::casual, TonePreference::friendly, TonePreference::professional,
                                          TonePreference::formal, TonePreference::concise, TonePreference::technical};
        QComboBox* tone = picker(QStringLiteral("Tone"), tones, p.tonePreference, m_content);
        connect(tone, &QComboBox::activated, this, [this, tone](int i) {
            const auto v = TonePreference(tone->itemData(i).toInt());
            change([v](AppPersonalization& x) { x.tonePreference = v; });
        });
        addPicker(QStringLiteral("Tone"), tone, QString());
        auto* edit = new QPushButton(Icons::symbol(QStringLiteral("pencil"), Color::accent(m_store)), QStringLiteral("Edit Prompt..."), m_content);
        edit->setFlat(true);
        connect(edit, &QPushButton::clicked, this, &CategorySettingsView::openPromptEditor);
        column->addWidget(edit, 0, Qt::AlignLeft);
        column->addWidget(ScreenWidgets::line(m_content));
        column->addWidget(ScreenWidgets::text(QStringLiteral("Emoji & Media"), Theme::font(12, QFont::Medium), dimmed(), m_content));
        const QList<EmojiMode> emojis{EmojiMode::none, EmojiMode::suggestOnly, EmojiMode::autoAdd, EmojiMode::generous};
        QComboBox* emoji = picker(QStringLiteral("Emojis"), emojis, p.emojiMode, m_content);
        connect(emoji, &QComboBox::activated, this, [this, emoji](int i) {
            const auto v = EmojiMode(emoji->itemData(i).toInt());
            change([v](AppPersonalization& x) { x.emojiMode = v; });
        });
        addPicker(QStringLiteral("Emojis"), emoji, emojiCaption(p.emojiMode));
        const QList<ImageGenerationMode> images{ImageGenerationMode::disabled, ImageGenerationMode::onRequest, ImageGenerationMode::autoDetect};
        QComboBox* image = picker(QStringLiteral("Image Generation"), images, p.imageGenerationMode, m_content);
        connect(image, &QComboBox::activated, this, [this, image](int i) {
            const auto v = ImageGenerationMode(image->itemData(i).toInt());
            change([v](AppPersonalization& x) { x.imageGenerationMode = v; });
        });
        addPicker(QStringLiteral("Image Generation"), image, imageCaption(p.imageGenerationMode));
        const QList<GenmojiMode> genmojis{GenmojiMode::disabled, GenmojiMode::onRequest};
        QComboBox* genmoji = picker(QStringLiteral("Genmoji"), genmojis, p.genmojiMode, m_content);
        connect(genmoji, &QComboBox::activated, this, [this, genmoji](int i) {
            const auto v = GenmojiMode(genmoji->itemData(i).toInt());
            change([v](AppPersonalization& x) { x.genmojiMode = v; });
        });
        addPicker(QStringLiteral("Genmoji"), genmoji, genmojiCaption(p.genmojiMode));
    }

    const QList<URLPattern> patterns = m_settings.patternsInCategory(m_category);
    const QList<AppInfo> apps = m_settings.appsInCategory(m_category);
    const QColor accent = Color::accent(m_store);
    auto group = [&](const QString& heading, bool& open, const std::function<void(QVBoxLayout*)>& fill) {
        auto* toggle = new QToolButton(m_content);
        toggle->setObjectName(heading);
        toggle->setText(heading);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        toggle->setAutoRaise(true);
        column->addWidget(toggle);
        auto* body = new QWidget(m_content);
        auto* inner = new QVBoxLayout(body);
        inner->setContentsMargins(16, 0, 0, 0);
        fill(inner);
        body->setVisible(open);
        column->addWidget(body);
        bool* flag = &open;
        connect(toggle, &QToolButton::clicked, body, [toggle, body, flag] {
            *flag = !*flag;
            body->setVisible(*flag);
            toggle->setArrowType(*flag ? Qt::DownArrow : Qt::RightArrow);
        });
    };
    if (!patterns.isEmpty() || p.isEnabled)
        group(patternsTitle(int(patterns.size())), m_patternsOpen, [&](QVBoxLayout* inner) {
            for (const URLPattern& u : patterns)
                inner->addWidget(new URLPatternRowView(u, m_category, m_settings, m_store, m_content));
            QPushButton* add = addRow(QStringLiteral("Add URL Pattern..."), accent, m_content);
            connect(add, &QPushButton::clicked, this, &CategorySettingsView::openURLPatternEditor);
            inner->addWidget(add);
        });
    group(itemsTitle(int(apps.size()), int(patterns.size())), m_appsOpen, [&](QVBoxLayout* inner) {
        for (const AppInfo& a : apps)
            inner->addWidget(new AppRowView(a, m_category, m_settings, m_store, m_content));
        QPushButton* add = addRow(QStringLiteral("Add App..."), accent, m_content);
        connect(add, &QPushButton::clicked, this, [this] {
            if (m_showAppPicker)
                m_showAppPicker();
        });
        inner->addWidget(add);
    });
}

#include "moc_CategorySettingsView.cpp"
