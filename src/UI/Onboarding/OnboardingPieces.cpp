#include "UI/Onboarding/OnboardingPieces.h"

#include "System/HotkeyManager.h"
#include "UI/Onboarding/OnboardingLogic.h"

using namespace Onboarding;
namespace W = ScreenWidgets;

namespace OnboardingPieces {

QLabel* centred(QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* column(QWidget* parent, QVBoxLayout** layout, int spacing, int maxWidth)
{
    auto* w = new QWidget(parent);
    w->setMaximumWidth(maxWidth);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(24, 0, 24, 0);
    (*layout)->setSpacing(spacing);
    return w;
}

Page makePage(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* outer = new QVBoxLayout(widget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(widget);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* centre = new QHBoxLayout(inner);
    centre->setContentsMargins(0, 24, 0, 24);
    QVBoxLayout* content = nullptr;
    QWidget* col = column(inner, &content, 24);
    centre->addStretch();
    centre->addWidget(col, 100);
    centre->addStretch();
    content->addStretch();
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    auto* foot = new QWidget(widget);
    auto* footer = new QVBoxLayout(foot);
    footer->setContentsMargins(24, 12, 24, 24);
    footer->setSpacing(12);
    footer->setAlignment(Qt::AlignHCenter);
    outer->addWidget(foot);
    return {widget, content, footer};
}

QLabel* heading(const QString& text, int size, QWidget* parent)
{
    return centred(W::text(text, Theme::font(size, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), parent));
}
QLabel* body(const QString& text, QWidget* parent, int size)
{
    return centred(W::text(text, Theme::font(size, QFont::Normal), Theme::themeTextSecondary(), parent));
}
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QFont f = Theme::font(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return W::text(text.toUpper(), f, Theme::themeTextTertiary(), parent);
}

ChoiceCard* modelRow(const ModelDefinition& m, bool selected, bool downloaded, bool recommended, const QString& detail, QWidget* parent,
                     const QString& shownName)
{
    auto* row = new ChoiceCard(parent);
    row->setObjectName(QStringLiteral("model:") + m.id);
    row->setCheckable(true);
    row->setChecked(selected);
    const QColor accent = Color::accent();
    row->setLook(selected ? W::withAlpha(accent, 0.12) : W::withAlpha(Theme::themeSurface(), 0.5),
                 selected ? W::withAlpha(accent, 0.6) : W::withAlpha(Theme::themeBorder(), 0.3), 1, 10);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(W::symbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                selected ? W::green() : W::withAlpha(Theme::themeTextTertiary(), 0.5), 16, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* name = W::text(shownName.isEmpty() ? ModelScreenRules::displayName(m.name) : shownName, Theme::font(13, QFont::Medium),
                         selected ? Theme::themeTextPrimary() : Theme::themeTextSecondary(), row);
    name->setObjectName(QStringLiteral("name"));
    nameRow->addWidget(name);
    if (recommended) {
        auto* badge = W::text(QStringLiteral("Best for your computer"), Theme::font(9, QFont::DemiBold), W::green(), row);
        badge->setObjectName(QStringLiteral("recommended"));
        nameRow->addWidget(badge);
    }
    nameRow->addStretch();
    texts->addLayout(nameRow);
    if (!detail.isEmpty())
        texts->addWidget(W::text(detail, Theme::font(10, QFont::Normal), Theme::themeTextTertiary(), row));
    layout->addLayout(texts, 1);
    layout->addWidget(W::text(downloaded ? QStringLiteral("Downloaded") : byteCount(m.size), Theme::font(11, QFont::Medium), Theme::themeTextTertiary(), row));
    return row;
}

QString qualityText(const ModelDefinition& m)
{
    QStringList parts;
    if (m.qualityRating) {
        switch (*m.qualityRating) {
        case ModelQuality::basic: parts << QStringLiteral("Basic quality"); break;
        case ModelQuality::good: parts << QStringLiteral("Good quality"); break;
        case ModelQuality::great: parts << QStringLiteral("Great quality"); break;
        case ModelQuality::excellent: parts << QStringLiteral("Best quality"); break;
        }
    }
    if (m.minRAMGB)
        parts << QStringLiteral("%1GB+ RAM").arg(*m.minRAMGB);
    return parts.join(QStringLiteral("   "));
}

QWidget* permissionCard(const QString& icon, const QString& title, const QString& description, bool granted, std::function<void()> onGrant,
                        std::function<void()> onReset, QWidget* parent)
{
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("permission:") + title);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(W::symbol(icon, granted ? W::green() : Theme::themeTextSecondary(), 24, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(W::text(title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), card));
    texts->addWidget(W::text(description, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), card));
    row->addLayout(texts, 1);
    if (granted) {
        row->addWidget(W::symbol(QStringLiteral("checkmark.circle.fill"), W::green(), 20, card));
    } else {
        auto* grant = new StyledButton(QStringLiteral("Continue"), SecondaryButtonStyle{}, card);
        QObject::connect(grant, &QPushButton::clicked, card, [onGrant] {
            if (onGrant)
                onGrant();
        });
        row->addWidget(grant);
    }
    col->addLayout(row);
    if (!granted && onReset) {
        auto* reset = new QLabel(QStringLiteral("<a href='reset' style='color:%1; text-decoration:none'>Already switched on but still not working? Reset and ask again</a>")
                                     .arg(Color::accent().name()),
                                 card);
        reset->setObjectName(QStringLiteral("resetLink"));
        reset->setWordWrap(true);
        reset->setFont(Theme::font(11, QFont::Normal));
        reset->setCursor(Qt::PointingHandCursor);
        QObject::connect(reset, &QLabel::linkActivated, card, [onReset] { onReset(); });
        col->addWidget(reset);
    }
    return card;
}

QString shortcut(const std::function<QString()>& live, const QString& fallback) { return live ? live() : fallback; }
QString agentDefault()
{
    return ShortcutText::combination(HotkeyManager::defaultAgentKeyCode, HotkeyManager::defaultAgentModifiers) + QStringLiteral(" (hold)");
}
QString readAloudDefault() { return ShortcutText::combination(HotkeyManager::defaultReadAloudKeyCode, HotkeyManager::defaultReadAloudModifiers); }
QString stopDefault() { return ShortcutText::combination(HotkeyManager::defaultStopKeyCode, HotkeyManager::defaultStopModifiers); }
QStringList caps(const QString& shortcut) { return shortcut.section(QStringLiteral(" ("), 0, 0).split(QLatin1Char('+')); }

QWidget* keyCaps(const QStringList& keys, QWidget* parent, bool plus)
{
    auto* caps = new QWidget(parent);
    auto* row = new QHBoxLayout(caps);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    for (int i = 0; i < keys.size(); ++i) {
        if (plus && i > 0)
            row->addWidget(W::text(QStringLiteral("+"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), caps));
        row->addWidget(W::keyCap(keys[i], caps));
    }
    row->addStretch();
    caps->setMinimumWidth(plus ? 120 : 70);
    return caps;
}

void clear(QWidget* host)
{
    QLayout* layout = host->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}
}
