#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingPieces.h"

using namespace Onboarding;
using namespace OnboardingPieces;
namespace W = ScreenWidgets;

// ---- welcome ----------------------------------------------------------------------------------

QWidget* OnboardingView::buildWelcome()
{
    Page page = makePage(this);
    // Closer than the later steps: the first step fits the first window whole.
    page.content->setSpacing(12);
    QWidget* host = page.content->parentWidget();
    SettingsStore& settings = m_state.models.settingsStore();
    auto* hero = new QLabel(host);
    hero->setPixmap(Icons::symbol(QStringLiteral("quorvel")).pixmap(56, 56));
    hero->setAlignment(Qt::AlignCenter);
    page.content->addWidget(hero);
    page.content->addWidget(heading(QStringLiteral("Make the most of your focus"), 28, host));
    page.content->addWidget(body(QStringLiteral("Your brain runs faster than your fingers.\nQuorvel outsources everything slower than your thinking — so your focused "
                                                "time goes further."),
                                 host));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    const QColor accent = Color::accent();
    const struct {
        QString icon;
        QColor tint;
        QString title, subtitle;
    } modes[] = {{QStringLiteral("mic.fill"), accent, QStringLiteral("Speak to type"),
                  QStringLiteral("Talk anywhere on your computer. Transcribed in real time, on-device.")},
                 {QStringLiteral("sparkles"), Color::gradientShifted(accent), QStringLiteral("Think faster"),
                  QStringLiteral("AI finishes your sentences as you type. Tab to accept.")}};
    for (const auto& m : modes) {
        auto* card = new Card(host, Theme::themeSurface(), W::withAlpha(Theme::themeBorder(), 0.4), 12);
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(8);
        col->addWidget(W::symbol(m.icon, m.tint, 20, card));
        col->addWidget(W::text(m.title, Theme::font(14, QFont::DemiBold), Theme::themeTextPrimary(), card));
        col->addWidget(W::text(m.subtitle, Theme::font(12, QFont::Normal), Theme::themeTextSecondary(), card));
        cards->addWidget(card, 1);
    }
    page.content->addLayout(cards);

    // The accent palette and the appearance.
    page.content->addWidget(centred(captionLabel(QStringLiteral("Color theme"), host)));
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(10);
    swatches->addStretch();
    const QString stored = settings.value(Settings::accentColorHex);
    for (const Swatch& s : accentPalette()) {
        auto* b = new QPushButton(host);
        b->setObjectName(QStringLiteral("swatch:") + s.name);
        b->setToolTip(s.name);
        b->setAccessibleName(s.name);
        b->setFixedSize(22, 22);
        const bool selected = isSwatchSelected(stored, s.hex);
        b->setStyleSheet(QStringLiteral("QPushButton { background: #%1; border-radius: 11px; border: %2px solid %3; }")
                             .arg(s.hex, selected ? QStringLiteral("2") : QStringLiteral("0"), Theme::themeTextPrimary().name()));
        if (selected) {
            b->setIcon(Icons::symbol(QStringLiteral("checkmark"), isLight(s.hex) ? Qt::black : Qt::white));
            b->setIconSize(QSize(10, 10));
        }
        const QString hex = s.hex;
        connect(b, &QPushButton::clicked, this, [this, &settings, hex] {
            settings.set(Settings::accentColorHex, hex);
            scheduleRebuild();
        });
        swatches->addWidget(b);
    }
    swatches->addStretch();
    page.content->addLayout(swatches);
    auto* appearance = new QHBoxLayout;
    appearance->setSpacing(0);
    appearance->addStretch();
    const QString mode = settings.value(Settings::appearanceMode);
    for (const auto& [label, value] : {std::pair{QStringLiteral("System"), QStringLiteral("system")}, std::pair{QStringLiteral("Light"), QStringLiteral("light")},
                                       std::pair{QStringLiteral("Dark"), QStringLiteral("dark")}}) {
        auto* b = new QPushButton(label, host);
        b->setObjectName(QStringLiteral("appearance:") + value);
        b->setCheckable(true);
        b->setChecked(mode == value);
        b->setFixedWidth(74);
        const QString v = value;
        connect(b, &QPushButton::clicked, this, [this, &settings, v] {
            settings.set(Settings::appearanceMode, v);
            scheduleRebuild();
        });
        appearance->addWidget(b);
    }
    appearance->addStretch();
    page.content->addLayout(appearance);
    auto* privacy = new QHBoxLayout;
    privacy->setSpacing(6);
    privacy->addStretch();
    privacy->addWidget(W::symbol(QStringLiteral("lock.shield.fill"), W::green(), 11, host));
    privacy->addWidget(W::text(QStringLiteral("100% on-device · no accounts · no subscriptions"), Theme::font(12, QFont::Normal), Theme::themeTextTertiary(), host));
    privacy->addStretch();
    page.content->addLayout(privacy);
    page.content->addStretch();
    page.footer->addWidget(primaryButton(QStringLiteral("Get Started"), QStringLiteral("arrow.right"), [this] { advance(Step::pickKit); }, page.widget), 0,
                           Qt::AlignHCenter);
    return page.widget;
}
