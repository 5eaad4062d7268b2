#include "UI/Help/KeyboardShortcutsView.h"

#include "Base/Theme.h"
#include "Platform/ShortcutText.h"
#include "System/HotkeyManager.h"
#include "UI/Help/HelpWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

QList<KeyboardShortcutsView::Item> KeyboardShortcutsView::items(const HotkeyManager& hotkeys, const QString& selectionAssistantShortcut)
{
    const QString dictation = hotkeys.dictationHotkeyDescription();
    const QString stop = HotkeyManager::hotkeyDisplayString(hotkeys.stopKeyCode(), hotkeys.stopModifiers());
    const QString dictationCategory = QStringLiteral("Dictation");
    const QString readAloud = QStringLiteral("Read Aloud");
    const QString application = QStringLiteral("Application");
    return {
        {dictationCategory, QStringLiteral("Start Dictation (Direct Mode)"), dictation,
         QStringLiteral("Hold to dictate, release to stop. Double-tap to toggle.")},
        {dictationCategory, QStringLiteral("Start Dictation (Agent Mode)"), hotkeys.agentHotkeyDescription(),
         QStringLiteral("AI-powered dictation with commands and context awareness.")},
        {dictationCategory, QStringLiteral("Stop All"), stop.isEmpty() ? QStringLiteral("Esc") : stop, QStringLiteral("Stop dictation and reading aloud at once.")},
        {readAloud, QStringLiteral("Read Selection"), HotkeyManager::hotkeyDisplayString(hotkeys.readAloudKeyCode(), hotkeys.readAloudModifiers()),
         QStringLiteral("Read the currently selected text aloud.")},
        {readAloud, QStringLiteral("Pause/Resume"), QStringLiteral("Ctrl+Shift+P"), QStringLiteral("Pause or resume reading.")},
        {QStringLiteral("Assistant"), QStringLiteral("Selection Assistant"),
         selectionAssistantShortcut.isEmpty() ? ShortcutText::combination(49, KeyCodes::controlFlag | KeyCodes::shiftFlag)
                                              : selectionAssistantShortcut,
         QStringLiteral("Select text in any app, then proofread, rewrite, answer or ask memory.")},
        {application, QStringLiteral("Settings"), QStringLiteral("Ctrl+,"), QStringLiteral("Open app settings.")},
        {application, QStringLiteral("Import Text File"), QStringLiteral("Ctrl+O"), QStringLiteral("Open a text file for reading.")},
        {application, QStringLiteral("Debug Console"), QStringLiteral("Ctrl+Alt+D"), QStringLiteral("Open the debug console window.")},
    };
}

KeyboardShortcutsView::KeyboardShortcutsView(HotkeyManager& hotkeys, std::function<QString()> selectionAssistantShortcut, QWidget* parent)
    : QDialog(parent), m_hotkeys(hotkeys), m_selectionShortcut(std::move(selectionAssistantShortcut))
{
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    setFixedSize(520, 650);
    HelpWidgets::useThemeBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->setSpacing(16);
    for (auto [text, font, colour] : {std::tuple{QStringLiteral("⌨"), Theme::font(40, QFont::Normal), Color::accent()},
                                      std::tuple{QStringLiteral("Keyboard Shortcuts"), Theme::font(28, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary()},
                                      std::tuple{QStringLiteral("Quick access to Quorvel features"), Theme::font(14, QFont::Normal), Theme::themeTextSecondary()}}) {
        QLabel* label = HelpWidgets::label(text, font, colour);
        label->setAlignment(Qt::AlignCenter);
        outer->addWidget(label);
    }
    outer->addWidget(HelpWidgets::divider());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(8);
    const QHash<QString, QString> icons = {{"Dictation", "🎙"}, {"Read Aloud", "🔊"}, {"Assistant", "✨"}, {"Application", "▣"}};
    QString category;
    for (const Item& item : items(m_hotkeys, {})) {
        if (item.category != category) {
            category = item.category;
            if (column->count() > 0)
                column->addSpacing(16);
            column->addWidget(HelpWidgets::label(icons.value(category) + QStringLiteral("  ") + category,
                                                 Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Color::accent()));
        }
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("shortcutItem"));
        row->setAttribute(Qt::WA_StyledBackground);
        const QColor back = HelpWidgets::faded(Theme::themeSurface(), 0.5);
        row->setStyleSheet(QStringLiteral("#shortcutItem { background: rgba(%1,%2,%3,%4); border-radius: 8px; }").arg(back.red()).arg(back.green()).arg(back.blue()).arg(back.alpha()));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(16);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(HelpWidgets::label(item.action, Theme::font(14, QFont::Normal), Theme::themeTextPrimary()));
        texts->addWidget(HelpWidgets::label(item.description, Theme::font(12, QFont::Medium), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6)));
        layout->addLayout(texts, 1);
        QLabel* badge = HelpWidgets::label({}, Theme::font(12, QFont::Medium, Theme::FontDesign::Monospaced), Theme::themeTextSecondary());
        badge->setWordWrap(false);
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 4px 12px; }").arg(Theme::themeInputBackground().name()));
        layout->addWidget(badge, 0, Qt::AlignTop);
        m_badges.insert(item.action, badge);
        column->addWidget(row);
    }
    column->addSpacing(16);
    auto* tips = new QWidget;
    tips->setObjectName(QStringLiteral("tips"));
    tips->setAttribute(Qt::WA_StyledBackground);
    tips->setStyleSheet(QStringLiteral("#tips { background: rgba(255,159,10,26); border-radius: 12px; }"));
    auto* tipsColumn = new QVBoxLayout(tips);
    tipsColumn->setContentsMargins(16, 16, 16, 16);
    tipsColumn->setSpacing(8);
    tipsColumn->addWidget(HelpWidgets::label(QStringLiteral("💡 Tips"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), QColor(0xFF, 0x9F, 0x0A)));
    for (const char* tip : {"Hold the dictation key to speak, release to finish.", "Double-tap the dictation key to toggle hands-free mode.",
                            "Agent mode understands commands like \"summarize\" and \"translate\".", "Customize shortcuts in Settings → Hotkeys."})
        tipsColumn->addWidget(HelpWidgets::label(QStringLiteral("•  ") + QString::fromUtf8(tip), Theme::font(12, QFont::Medium), Theme::themeTextSecondary()));
    column->addWidget(tips);
    column->addStretch(1);
    QScrollArea* scroll = HelpWidgets::scrollArea(body);
    outer->addWidget(scroll, 1);
    outer->addWidget(HelpWidgets::divider());

    auto* footer = new QHBoxLayout;
    m_customize = new StyledButton(QStringLiteral("Customize Shortcuts"), SecondaryButtonStyle{});
    connect(m_customize, &QPushButton::clicked, this, [this] {
        accept();
        emit settingsRequested();
    });
    footer->addWidget(m_customize);
    footer->addStretch(1);
    auto* done = new StyledButton(QStringLiteral("Done"), PrimaryButtonStyle{});
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    outer->addLayout(footer);

    connect(&m_hotkeys, &HotkeyManager::bindingsChanged, this, &KeyboardShortcutsView::refresh);
    refresh();
}

void KeyboardShortcutsView::refresh()
{
    for (const Item& item : items(m_hotkeys, m_selectionShortcut ? m_selectionShortcut() : QString()))
        if (QLabel* badge = m_badges.value(item.action))
            badge->setText(item.shortcut);
}

QString KeyboardShortcutsView::shownShortcut(const QString& action) const
{
    QLabel* badge = m_badges.value(action);
    return badge ? badge->text() : QString();
}

#include "moc_KeyboardShortcutsView.cpp"
