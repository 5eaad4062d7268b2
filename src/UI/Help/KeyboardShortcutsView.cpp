#include "UI/Help/KeyboardShortcutsView.h"

#include "Base/Theme.h"
#include "Platform/DesktopSession.h"
#include "Platform/ShortcutText.h"
#include "System/HotkeyManager.h"
#include "UI/Help/HelpWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

QList<KeyboardShortcutsView::Item> KeyboardShortcutsView::items(const HotkeyManager& hotkeys, const QString& selectionAssistantShortcut,
                                                              const DesktopSession& session)
{
    // Only what acts on this desktop is listed: on Wayland the desktop sees the keys and runs
    // only the shortcuts it holds for Quorvel (HotkeyManager::shortcutOn).
    using H = HotkeyManager::Hotkey;
    const bool toggleOnly = session.hotkeyRoute() == DesktopSession::HotkeyRoute::customCommand;
    const QString dictationCategory = QStringLiteral("Dictation");
    const QString readAloud = QStringLiteral("Read Aloud");
    const QString application = QStringLiteral("Application");
    // Where the desktop holds keys it does not tell, the row says where they are instead.
    QString unnamed;
    switch (session.hotkeyRoute()) {
    case DesktopSession::HotkeyRoute::shortcutsPortal:
        unnamed = QStringLiteral(" Give it keys in System Settings, Shortcuts.");
        break;
    case DesktopSession::HotkeyRoute::compositorBinding:
        unnamed = QStringLiteral(" Its keys are the ones %1's configuration binds to it.").arg(session.displayName());
        break;
    case DesktopSession::HotkeyRoute::customCommand:
        unnamed = QStringLiteral(" Its keys are %1's custom shortcut's.").arg(session.displayName());
        break;
    case DesktopSession::HotkeyRoute::x11Grab:
    case DesktopSession::HotkeyRoute::none:
        break;
    }
    QList<Item> out;
    auto add = [&](H hotkey, const QString& category, const QString& action, const QString& description, const QString& fallback = {}) {
        if (const std::optional<QString> keys = hotkeys.shortcutOn(hotkey, session)) {
            const QString shown = keys->isEmpty() ? fallback : *keys;
            out << Item{category, action, shown, shown.isEmpty() ? description + unnamed : description};
        }
    };
    add(H::dictation, dictationCategory, QStringLiteral("Start Dictation (Direct Mode)"),
        toggleOnly ? QStringLiteral("Press to start, press again to stop.") : QStringLiteral("Hold to dictate, release to stop. Double-tap to toggle."));
    add(H::agent, dictationCategory, QStringLiteral("Start Dictation (Agent Mode)"), QStringLiteral("AI-powered dictation with commands and context awareness."));
    add(H::stop, dictationCategory, QStringLiteral("Stop All"), QStringLiteral("Stop dictation and reading aloud at once."), QStringLiteral("Esc"));
    add(H::readAloud, readAloud, QStringLiteral("Read Selection"), QStringLiteral("Read the currently selected text aloud."));
    out << Item{readAloud, QStringLiteral("Pause/Resume"), QStringLiteral("Ctrl+Shift+P"), QStringLiteral("Pause or resume reading.")};
    add(H::selectionAssistant, QStringLiteral("Assistant"), QStringLiteral("Selection Assistant"),
        QStringLiteral("Select text in any app, then proofread, rewrite, answer or ask memory."),
        selectionAssistantShortcut.isEmpty() ? ShortcutText::combination(49, KeyCodes::controlFlag | KeyCodes::shiftFlag) : selectionAssistantShortcut);
    out << Item{application, QStringLiteral("Settings"), QStringLiteral("Ctrl+,"), QStringLiteral("Open app settings.")}
        << Item{application, QStringLiteral("Import Text File"), QStringLiteral("Ctrl+O"), QStringLiteral("Open a text file for reading.")}
        << Item{application, QStringLiteral("Debug Console"), QStringLiteral("Ctrl+Alt+D"), QStringLiteral("Open the debug console window.")};
    return out;
}

QStringList KeyboardShortcutsView::tips(const HotkeyManager& hotkeys, const DesktopSession& session)
{
    const QString agent = QStringLiteral("Agent mode understands commands like \"summarize\" and \"translate\".");
    switch (session.hotkeyRoute()) {
    case DesktopSession::HotkeyRoute::x11Grab:
    case DesktopSession::HotkeyRoute::none:
        break;
    case DesktopSession::HotkeyRoute::customCommand:
        return {QStringLiteral("Press the dictation shortcut to speak, press it again to finish."),
                QStringLiteral("%1 holds the dictation shortcut's keys: Settings → Hotkeys shows them.").arg(session.displayName())};
    case DesktopSession::HotkeyRoute::shortcutsPortal:
    case DesktopSession::HotkeyRoute::compositorBinding: {
        QStringList out{QStringLiteral("Hold the dictation key to speak, release to finish."),
                        QStringLiteral("Double-tap the dictation key to toggle hands-free mode.")};
        if (hotkeys.shortcutOn(HotkeyManager::Hotkey::agent, session))
            out << agent;
        out << QStringLiteral("%1 holds the keys: Settings → Hotkeys says where to change them.").arg(session.displayName());
        return out;
    }
    }
    return {QStringLiteral("Hold the dictation key to speak, release to finish."), QStringLiteral("Double-tap the dictation key to toggle hands-free mode."),
            agent, QStringLiteral("Customize shortcuts in Settings → Hotkeys.")};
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
    for (const Item& item : items(m_hotkeys, {}, DesktopSession::current())) {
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
    for (const QString& tip : KeyboardShortcutsView::tips(m_hotkeys, DesktopSession::current())) {
        QLabel* line = HelpWidgets::label(QStringLiteral("•  ") + tip, Theme::font(12, QFont::Medium), Theme::themeTextSecondary());
        line->setObjectName(QStringLiteral("tip"));
        tipsColumn->addWidget(line);
    }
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
    for (const Item& item : items(m_hotkeys, m_selectionShortcut ? m_selectionShortcut() : QString(), DesktopSession::current()))
        if (QLabel* badge = m_badges.value(item.action)) {
            badge->setText(item.shortcut);
            // Keys the desktop holds without telling (sway's configuration, GNOME's shortcut).
            badge->setVisible(!item.shortcut.isEmpty());
        }
}

QString KeyboardShortcutsView::shownShortcut(const QString& action) const
{
    QLabel* badge = m_badges.value(action);
    return badge ? badge->text() : QString();
}

#include "moc_KeyboardShortcutsView.cpp"
