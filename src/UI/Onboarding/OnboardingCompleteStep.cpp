#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingPieces.h"

#include "Platform/DesktopSession.h"

using namespace Onboarding;
using namespace OnboardingPieces;
namespace W = ScreenWidgets;

// ---- completion -------------------------------------------------------------------------------

void OnboardingView::fillQuickReference(QWidget* rows)
{
    qDeleteAll(rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete rows->layout();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QString description = m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : m_hotkeyDisplay;
    // On Wayland only what the desktop's own shortcuts run.
    const DesktopSession& session = DesktopSession::current();
    const bool bindsInConfiguration = session.hotkeyRoute() == DesktopSession::HotkeyRoute::compositorBinding;
    const auto reference = m_services.shortcutOnWayland
        ? desktopQuickReference(m_services.shortcutOnWayland, session.hotkeyRoute() == DesktopSession::HotkeyRoute::customCommand,
                                bindsInConfiguration ? QStringLiteral("Not bound in %1 yet").arg(session.displayName()) : QStringLiteral("Your shortcut"))
        : quickReference(description, shortcut(m_services.agentHotkeyDescription, agentDefault()),
                         shortcut(m_services.readAloudShortcut, readAloudDefault()), shortcut(m_services.stopShortcut, stopDefault()));
    // The keys' column holds the longest binding on one line (Linux key names are longer than
    // symbols), at least 120 points, at most half the card.
    const QFont keysFont = Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded);
    int keysWidth = 120;
    for (const auto& row : reference)
        keysWidth = std::max(keysWidth, QFontMetrics(keysFont).horizontalAdvance(row.first) + 4);
    keysWidth = std::min(keysWidth, 220);
    for (const auto& [keys, action] : reference) {
        auto* row = new QHBoxLayout;
        auto* k = W::text(keys, keysFont, Color::accent(), rows);
        k->setObjectName(QStringLiteral("keys"));
        k->setFixedWidth(keysWidth);
        row->addWidget(k);
        row->addWidget(W::text(action, Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), rows), 1);
        column->addLayout(row);
    }
}

QWidget* OnboardingView::buildComplete()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    page.content->addWidget(W::symbol(QStringLiteral("checkmark.circle.fill"), W::green(), 60, host), 0, Qt::AlignHCenter);
    page.content->addWidget(heading(QStringLiteral("You're all set!"), 28, host));
    page.content->addWidget(body(QStringLiteral("Quorvel is ready to use"), host));
    auto* tip = new Card(host);
    auto* tipRow = new QHBoxLayout(tip);
    tipRow->setContentsMargins(16, 16, 16, 16);
    tipRow->setSpacing(12);
    tipRow->addWidget(W::symbol(QStringLiteral("menubar.rectangle"), Color::accent(), 20, tip));
    tipRow->addWidget(W::text(QStringLiteral("Find the Quorvel icon in your system tray (or the Quorvel menu)"), Theme::font(14, QFont::Normal),
                              Theme::themeTextSecondary(), tip),
                      1);
    page.content->addWidget(tip);
    auto* ref = new Card(host);
    ref->setObjectName(QStringLiteral("quickReference"));
    auto* refCol = new QVBoxLayout(ref);
    refCol->setContentsMargins(16, 16, 16, 16);
    refCol->setSpacing(12);
    refCol->addWidget(W::text(QStringLiteral("Quick Reference"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), ref));
    auto* rows = new QWidget(ref);
    refCol->addWidget(rows);
    fillQuickReference(rows);
    // On Wayland the desktop holds the keys: the lines the user just added to sway's configuration
    // are read again, and the rows follow whatever the desktop answers.
    if (m_services.shortcutOnWayland) {
        if (m_services.watchShortcuts)
            m_services.watchShortcuts(rows, [this, rows] { fillQuickReference(rows); });
        if (m_services.rereadShortcuts)
            m_services.rereadShortcuts();
    }
    page.content->addWidget(ref);
    page.content->addStretch();
    page.footer->addWidget(downloadStatus(page.widget));
    QWidget* start = primaryButton(QStringLiteral("Start Using Quorvel"), QStringLiteral("checkmark.circle"), [this] { finish(); }, page.widget);
    start->setMinimumWidth(260);
    page.footer->addWidget(start, 0, Qt::AlignHCenter);
    return page.widget;
}
