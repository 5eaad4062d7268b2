#include "UI/Help/DocumentationView.h"

#include "Platform/DesktopSession.h"

#include "Base/Theme.h"
#include "System/HotkeyManager.h"
#include "UI/Help/DocFlowLayout.h"
#include "UI/Help/DocGuideContent.h"
#include "UI/Help/HelpWidgets.h"
#include "UI/Help/OpenSourceCredits.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace DocSections {

QList<DocSection> all()
{
    return {DocSection::gettingStarted, DocSection::features,        DocSection::voiceCommands, DocSection::settings,
            DocSection::memoryManagement, DocSection::models, DocSection::licenses};
}

QString title(DocSection section)
{
    switch (section) {
    case DocSection::gettingStarted: return QStringLiteral("Getting Started");
    case DocSection::features: return QStringLiteral("Features");
    case DocSection::voiceCommands: return QStringLiteral("Voice Commands");
    case DocSection::settings: return QStringLiteral("Settings");
    case DocSection::memoryManagement: return QStringLiteral("Memory");
    case DocSection::models: return QStringLiteral("AI Models");
    case DocSection::licenses: return QStringLiteral("Licenses");
    }
    return {};
}

std::optional<DocSection> fromTitle(const QString& text)
{
    for (DocSection section : all())
        if (title(section) == text)
            return section;
    return std::nullopt;
}

QString symbol(DocSection section)
{
    switch (section) {
    case DocSection::gettingStarted: return QStringLiteral("▶");
    case DocSection::features: return QStringLiteral("✦");
    case DocSection::voiceCommands: return QStringLiteral("🪄");
    case DocSection::settings: return QStringLiteral("⚙");
    case DocSection::memoryManagement: return QStringLiteral("▦");
    case DocSection::models: return QStringLiteral("◈");
    case DocSection::licenses: return QStringLiteral("📄");
    }
    return {};
}

}

DocCard::DocCard(const QString& symbol, const QString& title, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("docCard"));
    const QColor back = Theme::themeSurface();
    setStyleSheet(QStringLiteral("#docCard { background: %1; border: 1px solid %2; border-radius: 12px; }").arg(back.name(), Theme::themeBorder().name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLabel* heading = HelpWidgets::label(symbol + QStringLiteral("  ") + title, Theme::font(17, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary());
    heading->setStyleSheet(QStringLiteral("color: %1").arg(Theme::themeTextPrimary().name()));
    column->addWidget(heading);
    m_content = new QVBoxLayout;
    m_content->setSpacing(12);
    column->addLayout(m_content);
}

QLabel* DocCard::addText(const QString& text)
{
    QLabel* label = HelpWidgets::label(text, Theme::font(14, QFont::Normal), Theme::themeTextSecondary());
    label->setStyleSheet(QStringLiteral("color: %1").arg(Theme::themeTextSecondary().name()));
    m_content->addWidget(label);
    return label;
}

void DocCard::addBullets(const QStringList& items)
{
    for (const QString& item : items)
        addText(QStringLiteral("•  ") + item);
}

namespace {

/// A page title that wraps between words and, where even its longest word is wider than the page,
/// takes a smaller size (down to three quarters of its own) instead of widening the page.
class PageTitle : public QLabel {
public:
    PageTitle(const QString& text, const QFont& font) : QLabel(text), m_full(font)
    {
        setFont(font);
        setWordWrap(true);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Theme::themeTextPrimary());
        setPalette(p);
    }
    QSize minimumSizeHint() const override { return {longestWord(smallest()), QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        QFont fitting = m_full;
        while (fitting.pointSizeF() > smallest().pointSizeF() && longestWord(fitting) > contentsRect().width())
            fitting.setPointSizeF(fitting.pointSizeF() - 1);
        if (fitting != font())
            setFont(fitting);
    }

private:
    QFont smallest() const
    {
        QFont f = m_full;
        f.setPointSizeF(m_full.pointSizeF() * 0.75);
        return f;
    }
    int longestWord(const QFont& f) const
    {
        int widest = 0;
        for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, QFontMetrics(f).horizontalAdvance(word));
        return widest + 2;
    }
    QFont m_full;
};

QWidget* docHeader(const QString& title, const QString& subtitle)
{
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new PageTitle(title, Theme::font(32, QFont::Bold, Theme::FontDesign::Rounded)));
    column->addWidget(HelpWidgets::label(subtitle, Theme::font(16, QFont::Normal), Theme::themeTextSecondary()));
    return header;
}

QWidget* twoColumnRow(const QString& left, const QString& right, bool leftIsKeys)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QLabel* first = HelpWidgets::label(left, leftIsKeys ? Theme::font(13, QFont::Medium, Theme::FontDesign::Monospaced) : Theme::font(14, QFont::DemiBold), Theme::themeTextPrimary());
    first->setStyleSheet(QStringLiteral("color: %1").arg(Theme::themeTextPrimary().name()));
    first->setMinimumWidth(140);
    layout->addWidget(first, 0, Qt::AlignTop);
    QLabel* second = HelpWidgets::label(right, Theme::font(14, QFont::Normal), Theme::themeTextSecondary());
    second->setStyleSheet(QStringLiteral("color: %1").arg(Theme::themeTextSecondary().name()));
    layout->addWidget(second, 1);
    return row;
}

QLabel* noteText(const QString& text)
{
    QLabel* note = HelpWidgets::label(text, Theme::font(12, QFont::Medium), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6));
    note->setContentsMargins(0, 8, 0, 0);
    return note;
}

DocCard* utilityCard()
{
    auto* card = new DocCard(QStringLiteral("🔧"), QStringLiteral("Utility Commands (Agent Mode)"));
    card->addText(QStringLiteral("Perform calculations, answer questions about your files and your computer using natural language. These run locally without LLM overhead."));
    const auto rows = DocGuideContent::utilityCommands();
    for (int i = 0; i < rows.size(); ++i) {
        card->content()->addWidget(twoColumnRow(rows[i].first, rows[i].second.join(QStringLiteral(", ")), false));
        if (i != 0)
            continue;
        // The box on copied files, right after the calculator row.
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("fileManagerBox"));
        box->setStyleSheet(QStringLiteral("QFrame#fileManagerBox { background: %1; border-radius: 8px; }").arg(HelpWidgets::faded(Theme::themeInfo(), 0.1).name(QColor::HexArgb)));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        column->addWidget(HelpWidgets::label(QStringLiteral("📁 File Manager Selection"), Theme::font(13, QFont::Bold), Theme::themeTextPrimary()));
        column->addWidget(HelpWidgets::label(QStringLiteral("Copy files in your file manager (Ctrl+C), then use Agent Mode - the copied files are automatically used for file commands."),
                                             Theme::font(12, QFont::Medium), Theme::themeTextSecondary()));
        for (const QString& step : {QStringLiteral("1. Copy file(s) in your file manager"), QStringLiteral("2. Activate Agent Mode"),
                                    QStringLiteral("3. Say: \"how big is this file\", \"list what's inside this zip\", etc.")}) {
            QLabel* line = HelpWidgets::label(step, Theme::font(12, QFont::Medium), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6));
            line->setContentsMargins(12, 0, 0, 0);
            column->addWidget(line);
        }
        card->content()->addWidget(box);
    }
    return card;
}

DocCard* shellCard()
{
    auto* card = new DocCard(QStringLiteral("⌨"), QStringLiteral("Shell Commands (Advanced)"));
    card->addText(QStringLiteral("Run terminal commands directly. Commands are analyzed for safety before execution."));
    for (const auto& [command, action] : DocGuideContent::shellCommands()) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->addWidget(HelpWidgets::label(QStringLiteral("\"%1\"").arg(command), Theme::font(14, QFont::Normal, Theme::FontDesign::Monospaced), Color::accent()));
        layout->addStretch(1);
        layout->addWidget(HelpWidgets::label(action, Theme::font(12, QFont::Medium), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6)));
        card->content()->addWidget(row);
    }
    // The badges wrap onto a second line where the page is narrow, instead of widening it.
    auto* badges = new QWidget;
    auto* badgeRow = new DocFlowLayout(badges, 12);
    badgeRow->setContentsMargins(0, 8, 0, 0);
    for (const DocGuideContent::Described& badge : DocGuideContent::safetyBadges()) {
        const QColor colour = badge.value == QLatin1String("green") ? Theme::themeSuccess()
                            : badge.value == QLatin1String("red")   ? Theme::themeError()
                                                                    : Theme::themeWarning();
        QLabel* label = HelpWidgets::label(QStringLiteral("● %1 · %2").arg(badge.name, badge.description), Theme::font(12, QFont::Medium), colour);
        label->setWordWrap(false);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 4px 8px; }")
                                 .arg(colour.name(), HelpWidgets::faded(colour, 0.12).name(QColor::HexArgb)));
        badgeRow->addWidget(label);
    }
    card->content()->addWidget(badges);
    card->content()->addWidget(noteText(QStringLiteral("Shell commands can be disabled entirely in Settings → Speech Engine → Agent Settings.")));
    return card;
}

}

DocumentationView::DocumentationView(HotkeyManager& hotkeys, BuildInfo info, QWidget* parent) : QWidget(parent), m_hotkeys(hotkeys), m_info(std::move(info))
{
    HelpWidgets::useThemeBackground(this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal);
    outer->addWidget(m_splitter);

    auto* sidebar = new QWidget;
    HelpWidgets::useThemeBackground(sidebar);
    sidebar->setMinimumWidth(200);
    sidebar->setMaximumWidth(250);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(12, 12, 12, 12);
    side->setSpacing(4);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Search documentation..."));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &DocumentationView::search);
    side->addWidget(m_search);
    m_searchStatus = HelpWidgets::label({}, Theme::font(11, QFont::Normal), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6));
    side->addWidget(m_searchStatus);
    side->addSpacing(8);
    for (DocSection section : DocSections::all()) {
        auto* row = new QPushButton(DocSections::symbol(section) + QStringLiteral("   ") + DocSections::title(section));
        row->setFlat(true);
        row->setCheckable(true);
        row->setAccessibleName(DocSections::title(section));
        row->setCursor(Qt::PointingHandCursor);
        row->setFont(Theme::font(14, QFont::Normal));
        const QColor accent = Color::accent();
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px; border: none; border-radius: 8px; color: %1; }"
                                          "QPushButton:hover { background: rgba(255,255,255,20); }"
                                          "QPushButton:checked { background: rgba(%2,%3,%4,38); color: %5; }")
                               .arg(Theme::themeTextPrimary().name()).arg(accent.red()).arg(accent.green()).arg(accent.blue()).arg(accent.name()));
        connect(row, &QPushButton::clicked, this, [this, section] { selectSection(section); });
        side->addWidget(row);
        m_rows << row;
    }
    side->addStretch(1);
    side->addWidget(HelpWidgets::label(QStringLiteral("Quorvel"), Theme::font(12, QFont::Bold), Theme::themeTextPrimary()));
    const QString version = m_info.version.isEmpty() ? QStringLiteral("1.0") : m_info.version;
    m_version = HelpWidgets::label(QStringLiteral("Version %1").arg(version), Theme::font(11, QFont::Normal), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6));
    side->addWidget(m_version);
    m_splitter->addWidget(sidebar);

    m_detail = new QScrollArea;
    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);

    connect(&m_hotkeys, &HotkeyManager::bindingsChanged, this, [this] {
        if (m_selected == DocSection::gettingStarted || m_selected == DocSection::voiceCommands)
            rebuild();
    });
    rebuild();
}

void DocumentationView::selectSection(DocSection section)
{
    m_selected = section;
    rebuild();
}

QPushButton* DocumentationView::sectionButton(DocSection section) const
{
    return m_rows.value(int(DocSections::all().indexOf(section)));
}

void DocumentationView::rebuild()
{
    for (DocSection section : DocSections::all())
        sectionButton(section)->setChecked(section == m_selected);
    auto* page = new QWidget;
    HelpWidgets::useThemeBackground(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->addWidget(buildSection(m_selected));
    column->addStretch(1);
    m_detail->setWidget(page); // deletes the previous section
    search(m_search->text());
}

QWidget* DocumentationView::buildSection(DocSection section)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    switch (section) {
    case DocSection::gettingStarted: {
        // The keys that act on this desktop (on Wayland the desktop's own shortcuts; where it
        // does not tell their keys, the shortcut is named for it).
        using H = HotkeyManager::Hotkey;
        const QString heldBy = QStringLiteral("%1's shortcut").arg(DesktopSession::current().displayName());
        const QString named = m_hotkeys.shortcutHere(H::dictation).value_or(QString());
        const QString dictation = named.isEmpty() ? QStringLiteral("your dictation shortcut") : named;
        column->addWidget(docHeader(QStringLiteral("Getting Started"), QStringLiteral("Learn the basics of Quorvel")));
        auto* quick = new DocCard(QStringLiteral("⚡"), QStringLiteral("Quick Start"));
        const QList<std::pair<QString, QString>> steps = {
            {QStringLiteral("Download Models"),
             QStringLiteral("Go to Models tab and download the recommended STT and TTS models. Parakeet is recommended for speech-to-text, as everywhere else in the app, and Kokoro for text-to-speech.")},
            {QStringLiteral("Set Up Dictation"),
             QStringLiteral("Use %1 to start dictating. Your speech will be transcribed and typed into any application.").arg(dictation)},
            {QStringLiteral("Read Aloud"), QStringLiteral("Select text in any application and use the tray icon or keyboard shortcut to have it read aloud.")},
            {QStringLiteral("Customize"), QStringLiteral("Visit Settings to choose your preferred voice, adjust speech speed, and configure keyboard shortcuts.")},
        };
        for (qsizetype i = 0; i < steps.size(); ++i)
            quick->content()->addWidget(twoColumnRow(QStringLiteral("%1. %2").arg(i + 1).arg(steps[i].first), steps[i].second, false));
        column->addWidget(quick);
        auto* keys = new DocCard(QStringLiteral("⌨"), QStringLiteral("Keyboard Shortcuts"));
        const std::pair<H, QString> shortcuts[] = {{H::dictation, QStringLiteral("Direct Mode (dictation)")},
                                                   {H::agent, QStringLiteral("Agent Mode (AI commands)")},
                                                   {H::readAloud, QStringLiteral("Read Selection")},
                                                   {H::stop, QStringLiteral("Stop All (dictation and reading aloud)")}};
        for (const auto& [hotkey, action] : shortcuts)
            if (const std::optional<QString> held = m_hotkeys.shortcutHere(hotkey))
                keys->content()->addWidget(twoColumnRow(held->isEmpty() ? heldBy : *held, action, true));
        column->addWidget(keys);
        auto* tray = new DocCard(QStringLiteral("▭"), QStringLiteral("Tray Icon"));
        tray->addText(QStringLiteral("Quorvel lives in your panel's tray for quick access. Click the icon to see status, start dictation, or read selected text without switching to the app."));
        column->addWidget(tray);
        break;
    }
    case DocSection::licenses: {
        column->addWidget(docHeader(QStringLiteral("Licenses & Acknowledgements"), QStringLiteral("Open source projects that make Quorvel possible")));
        auto* libraries = new DocCard(QStringLiteral("♥"), QStringLiteral("Open Source Libraries"));
        libraries->addText(OpenSourceCredits::summary());
        bool first = true;
        for (const CreditGroup& group : OpenSourceCredits::groups()) {
            libraries->content()->addWidget(OpenSourceCredits::groupHeading(group.licence, first));
            first = false;
            for (const OpenSourceCredit& credit : group.credits)
                libraries->content()->addWidget(twoColumnRow(credit.name, credit.purpose, false));
        }
        column->addWidget(libraries);
        auto* models = new DocCard(QStringLiteral("⚙"), QStringLiteral("Model Licenses"));
        models->addText(QStringLiteral("AI models used in Quorvel are subject to their respective licenses:"));
        for (const auto& [model, note] : QList<std::pair<QString, QString>>{{"Whisper", "MIT License - OpenAI"}, {"Kokoro", "Apache 2.0 - hexgrad"},
                                                                            {"Parakeet", "Apache 2.0 - NVIDIA"}, {"Pyannote", "MIT License"}})
            models->content()->addWidget(twoColumnRow(model, note, false));
        column->addWidget(models);
        auto* privacy = new DocCard(QStringLiteral("🔒"), QStringLiteral("Privacy"));
        privacy->addText(QStringLiteral("Quorvel processes all audio and text locally on your device. No data is sent to external servers, except issue reports you choose to send."));
        privacy->addBullets({"All AI processing happens on-device", "No cloud services required", "Your voice and documents stay private", "No analytics or telemetry collected"});
        column->addWidget(privacy);
        auto* support = new DocCard(QStringLiteral("✉"), QStringLiteral("Support & Feedback"));
        support->addText(QStringLiteral("Quorvel is actively developed. For support, feature requests, or bug reports:"));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(24);
        auto* report = new QPushButton(QStringLiteral("💬 Report an Issue"));
        report->setFlat(true);
        report->setStyleSheet(QStringLiteral("color: %1").arg(Color::accent().name()));
        connect(report, &QPushButton::clicked, this, &DocumentationView::reportIssueRequested);
        buttons->addWidget(report);
        for (const auto& [title, url] : QList<std::pair<QString, QUrl>>{{QStringLiteral("Website"), m_info.websitePage()}, {QStringLiteral("Email Support"), m_info.supportMailURL()}}) {
            if (!url.isValid())
                continue;
            auto* link = new QPushButton(title);
            link->setFlat(true);
            link->setStyleSheet(QStringLiteral("color: %1").arg(Color::accent().name()));
            connect(link, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
            buttons->addWidget(link);
        }
        buttons->addStretch(1);
        support->content()->addLayout(buttons);
        column->addWidget(support);
        break;
    }
    case DocSection::features:
        column->addWidget(docHeader(QStringLiteral("Features"), QStringLiteral("Explore what Quorvel can do")));
        for (const DocGuideContent::FeatureCard& feature : DocGuideContent::features()) {
            auto* card = new DocCard(feature.symbol, feature.title + (feature.isBeta ? QStringLiteral("  (Beta)") : QString()));
            card->addText(feature.description);
            card->addBullets(feature.bullets);
            column->addWidget(card);
        }
        break;
    case DocSection::voiceCommands: {
        column->addWidget(docHeader(QStringLiteral("Voice Commands"), QStringLiteral("Control your computer with voice using Agent Mode")));
        auto* modes = new DocCard(QStringLiteral("◧"), QStringLiteral("Two Dictation Modes"));
        modes->addText(QStringLiteral("Quorvel offers two distinct dictation modes:"));
        modes->content()->addWidget(twoColumnRow((QStringLiteral("Direct Mode  ") + m_hotkeys.shortcutHere(HotkeyManager::Hotkey::dictation).value_or(QString())).trimmed(),
                                                 QStringLiteral("Fast transcription only. Speech → text, no AI processing. Best for pure dictation."), false));
        modes->content()->addWidget(twoColumnRow((QStringLiteral("Agent Mode  ") + m_hotkeys.shortcutHere(HotkeyManager::Hotkey::agent).value_or(QString())).trimmed(),
                                                 QStringLiteral("Full AI pipeline. Voice commands, text transformations, file conversions, and smart enhancements."), false));
        column->addWidget(modes);
        auto* transform = new DocCard(QStringLiteral("✎"), QStringLiteral("Text Transformations (When Text is Selected)"));
        transform->addText(QStringLiteral("Select text, activate Agent Mode, and speak a command. The AI transforms or analyzes the selected text based on your request."));
        for (const DocGuideContent::Transformation& row : DocGuideContent::transformations()) {
            if (!row.category.isEmpty())
                transform->content()->addWidget(HelpWidgets::label(row.category, Theme::font(13, QFont::Bold), Color::accent()));
            transform->content()->addWidget(twoColumnRow(row.actionKey, row.examples, true));
        }
        transform->addText(QStringLiteral("💡 Results that don't modify text (summaries, key points, answers) appear in a floating overlay and are copied to clipboard."));
        column->addWidget(transform);
        auto* system = new DocCard(QStringLiteral("⚙"), QStringLiteral("Voice Commands (System Control)"));
        system->addText(QStringLiteral("Control your computer with voice commands. These work whether or not text is selected."));
        for (const DocGuideContent::CommandGroup& group : DocGuideContent::systemControl()) {
            system->content()->addWidget(twoColumnRow(group.title, group.actions, false));
            auto* chips = new QWidget;
            auto* flow = new DocFlowLayout(chips, 8);
            for (const QString& example : group.examples.split(QStringLiteral(", "))) {
                QLabel* chip = HelpWidgets::label(example, Theme::font(11, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextSecondary());
                chip->setWordWrap(false);
                chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 4px 8px; }").arg(Theme::themeInputBackground().name(), Theme::themeTextSecondary().name()));
                flow->addWidget(chip);
            }
            system->content()->addWidget(chips);
        }
        column->addWidget(system);
        column->addWidget(utilityCard());
        column->addWidget(shellCard());
        auto* notes = new DocCard(QStringLiteral("ℹ"), QStringLiteral("Important Notes"));
        for (const QString& note : DocGuideContent::importantNotes())
            notes->addText(note);
        column->addWidget(notes);
        break;
    }
    case DocSection::settings: {
        column->addWidget(docHeader(QStringLiteral("Settings"), QStringLiteral("Configure Quorvel to your preferences")));
        auto* defaults = new DocCard(QStringLiteral("☰"), QStringLiteral("Default Settings"));
        for (const DocGuideContent::Described& row : DocGuideContent::defaultSettings())
            defaults->content()->addWidget(twoColumnRow(row.name + QStringLiteral("\n") + row.value, row.description, false));
        column->addWidget(defaults);
        auto* access = new DocCard(QStringLiteral("♿"), QStringLiteral("Accessibility"));
        access->addText(QStringLiteral("Quorvel supports the desktop's accessibility features:"));
        access->addBullets({"Screen reader compatible interface (AT-SPI)", "Keyboard navigation throughout", "High contrast support", "Reduced motion option"});
        column->addWidget(access);
        break;
    }
    case DocSection::memoryManagement: {
        column->addWidget(docHeader(QStringLiteral("Memory Management"), QStringLiteral("How Quorvel manages system resources")));
        auto* loading = new DocCard(QStringLiteral("▦"), QStringLiteral("Smart Model Loading"));
        loading->addText(QStringLiteral("Quorvel uses advanced memory management to balance performance with resource usage. AI models are loaded on-demand and automatically unloaded when not in use."));
        for (const DocGuideContent::Described& row : DocGuideContent::memoryBehaviours())
            loading->content()->addWidget(twoColumnRow(row.name + QStringLiteral("\n") + row.value, row.description, false));
        column->addWidget(loading);
        auto* sizes = new DocCard(QStringLiteral("🖴"), QStringLiteral("Model Sizes"));
        sizes->addText(QStringLiteral("Approximate memory usage when models are loaded:"));
        for (const auto& [name, size] : DocGuideContent::modelSizes())
            sizes->content()->addWidget(twoColumnRow(name, size, false));
        column->addWidget(sizes);
        auto* tips = new DocCard(QStringLiteral("💡"), QStringLiteral("Tips for Low Memory Systems"));
        tips->addBullets({"Use Parakeet instead of Whisper for faster, lighter STT", "Close unused features (Meetings) when not needed",
                                 "The app automatically manages memory - no manual intervention needed", "If you experience slowdowns, restart the app to clear all models"});
        column->addWidget(tips);
        break;
    }
    case DocSection::models: {
        column->addWidget(docHeader(QStringLiteral("AI Models"), QStringLiteral("Learn about the AI models powering Quorvel")));
        DocCard* card = nullptr;
        QString cardTitle;
        for (const DocGuideContent::ModelBlock& block : DocGuideContent::models()) {
            if (block.card != cardTitle) {
                cardTitle = block.card;
                card = new DocCard(QStringLiteral("◈"), cardTitle);
                column->addWidget(card);
            }
            QLabel* name = HelpWidgets::label(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>").arg(block.link, Color::accent().name(), block.name.toHtmlEscaped()),
                                              Theme::font(15, QFont::DemiBold), Theme::themeTextPrimary());
            name->setOpenExternalLinks(QUrl(block.link).isValid());
            card->content()->addWidget(name);
            card->addText(block.description);
            card->addText(block.features.join(QStringLiteral(" · ")));
        }
        break;
    }
    }
    return widget;
}

QStringList DocumentationView::shownTexts() const
{
    QStringList texts;
    if (QWidget* page = m_detail->widget())
        for (QLabel* label : page->findChildren<QLabel*>())
            texts << label->text();
    return texts;
}

void DocumentationView::search(const QString& text)
{
    m_match.clear();
    QWidget* page = m_detail->widget();
    if (!page)
        return;
    const QString wanted = text.trimmed();
    QLabel* found = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        const bool hit = !found && !wanted.isEmpty() && label->text().contains(wanted, Qt::CaseInsensitive);
        label->setAutoFillBackground(hit);
        if (hit) {
            found = label;
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, HelpWidgets::faded(Color::accent(), 0.25));
            label->setPalette(palette);
        }
    }
    if (found) {
        m_match = found->text();
        m_detail->ensureWidgetVisible(found);
        m_searchStatus->setText({});
    } else {
        m_searchStatus->setText(wanted.isEmpty() ? QString() : QStringLiteral("No match in this section"));
    }
}

#include "moc_DocumentationView.cpp"
