#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingPieces.h"

#include "Platform/DesktopSession.h"

using namespace Onboarding;
using namespace OnboardingPieces;
namespace W = ScreenWidgets;

// ---- shortcut ---------------------------------------------------------------------------------

void OnboardingView::applyHotkeyPreset(HotkeyPreset preset)
{
    m_isEditingHotkey = false;
    if (m_services.updateDictationHotkey) {
        if (preset == HotkeyPreset::globe)
            m_services.updateDictationHotkey(63, 0x800000, HotkeyManager::DictationTriggerStyle::hold);
        else if (preset == HotkeyPreset::control)
            m_services.updateDictationHotkey(0xFFFF, 0x40000, HotkeyManager::DictationTriggerStyle::hold);
    }
    m_hotkeyChoice = preset;
    m_hotkeyDisplay = m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : QString();
    scheduleRebuild();
}

void OnboardingView::chooseCustom()
{
    m_hotkeyChoice = HotkeyPreset::custom;
    m_isEditingHotkey = true;
    scheduleRebuild();
}

void OnboardingView::applyCapturedHotkey(quint16 keyCode, quint64 modifiers)
{
    if (m_services.updateDictationHotkey)
        m_services.updateDictationHotkey(keyCode, modifiers, HotkeyManager::DictationTriggerStyle::hold);
    m_hotkeyDisplay = m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : QString();
    m_isEditingHotkey = false;
    scheduleRebuild();
}

QWidget* OnboardingView::buildHotkey()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    page.content->addWidget(W::symbol(QStringLiteral("keyboard"), Color::accent(), 24, host), 0, Qt::AlignHCenter);
    const auto finishPage = [this, &page] {
        page.footer->addWidget(downloadStatus(page.widget));
        page.footer->addWidget(primaryButton(QStringLiteral("Finish Setup"), QStringLiteral("arrow.right"), [this] {
            m_isEditingHotkey = false;
            advance(Step::complete);
        }, page.widget), 0, Qt::AlignHCenter);
        return page.widget;
    };
    // A Wayland desktop keeps the keys to itself: the shortcut is one of its own, which the
    // user binds there; the presets below would bind nothing.
    const QStringList desktopSteps = m_services.desktopHotkeySteps ? m_services.desktopHotkeySteps() : DesktopSession::current().hotkeyBindingSteps();
    if (!desktopSteps.isEmpty()) {
        page.content->addWidget(heading(QStringLiteral("Set your dictation shortcut"), 22, host));
        page.content->addWidget(body(QStringLiteral("This desktop keeps its keys to itself, so the dictation shortcut is one of its own."), host));
        if (m_services.desktopShortcut.offered()) {
            auto* offerCard = new Card(host, W::withAlpha(Theme::themeSurface(), 0.6));
            auto* offerColumn = new QVBoxLayout(offerCard);
            offerColumn->setContentsMargins(16, 16, 16, 16);
            offerColumn->addWidget(new DesktopShortcutOffer(m_services.desktopShortcut, offerCard));
            page.content->addWidget(offerCard);
        }
        auto* card = new Card(host, W::withAlpha(Theme::themeSurface(), 0.6));
        card->setObjectName(QStringLiteral("desktopHotkeySteps"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        for (const QString& step : desktopSteps) {
            // The lines to copy into the desktop's configuration are shown as they are typed.
            const bool line = step.startsWith(QLatin1String("bindsym ")) || step.startsWith(QLatin1String("Let it run"));
            QLabel* label = W::text(step, line ? Theme::themeMono() : Theme::font(13, QFont::Normal),
                                    line ? Theme::themeTextPrimary() : Theme::themeTextSecondary(), card);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(label);
        }
        page.content->addWidget(card);
        page.content->addStretch();
        return finishPage();
    }
    page.content->addWidget(heading(QStringLiteral("Pick your dictation shortcut"), 22, host));
    page.content->addWidget(body(QStringLiteral("Hold this anywhere on your computer to dictate.\nRelease to insert what you said."), host));

    const struct {
        HotkeyPreset preset;
        QStringList keys;
        QString title, subtitle, badge;
    } presets[] = {
        {HotkeyPreset::globe, {QStringLiteral("Right Ctrl")}, QStringLiteral("Right Ctrl (hold)"),
         QStringLiteral("The Ctrl key on the right of the keyboard, free in most apps."), QStringLiteral("Recommended")},
        {HotkeyPreset::control, {QStringLiteral("Left Ctrl")}, QStringLiteral("Left Ctrl (hold)"),
         QStringLiteral("Use this when the right Ctrl key is missing or taken."), QString()},
        {HotkeyPreset::custom, {QStringLiteral("Alt"), QStringLiteral("+"), QStringLiteral("?")}, QStringLiteral("Custom shortcut"),
         m_hotkeyChoice == HotkeyPreset::custom ? QStringLiteral("Current: ") + m_hotkeyDisplay
                                                : QStringLiteral("Press any modifier (hold) or modifier + key (toggle)."),
         QString()},
    };
    const QColor accent = Color::accent();
    for (const auto& p : presets) {
        const bool selected = m_hotkeyChoice == p.preset;
        auto* card = new ChoiceCard(host);
        card->setObjectName(QStringLiteral("preset%1").arg(int(p.preset)));
        card->setCheckable(true);
        card->setChecked(selected);
        card->setLook(selected ? W::withAlpha(accent, 0.08) : QColor(), selected ? accent : W::withAlpha(Theme::themeBorder(), 0.5), 1.5);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(W::symbol(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"), selected ? accent : Theme::themeBorder(), 18, card));
        row->addWidget(keyCaps(p.keys, card, false));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(W::text(p.title, Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), card));
        if (!p.badge.isEmpty())
            titleRow->addWidget(W::text(p.badge, Theme::font(9, QFont::DemiBold), accent, card));
        titleRow->addStretch();
        texts->addLayout(titleRow);
        auto* subtitle = W::text(p.subtitle, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), card);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        const HotkeyPreset preset = p.preset;
        connect(card, &QAbstractButton::clicked, this, [this, preset] {
            if (preset == HotkeyPreset::custom)
                chooseCustom();
            else
                applyHotkeyPreset(preset);
        });
        page.content->addWidget(card);
    }
    if (m_hotkeyChoice == HotkeyPreset::custom) {
        DictationHotkeyRow::Actions actions;
        actions.onEdit = [this] {
            m_isEditingHotkey = true;
            scheduleRebuild();
        };
        actions.onCapture = [this](quint16 key, quint64 modifiers) { applyCapturedHotkey(key, modifiers); };
        actions.onCancel = [this] {
            m_isEditingHotkey = false;
            scheduleRebuild();
        };
        page.content->addWidget(new DictationHotkeyRow(QStringLiteral("Recording…"), m_hotkeyDisplay, m_isEditingHotkey, actions, host));
    }

    auto* also = new Card(host, W::withAlpha(Theme::themeSurface(), 0.6));
    auto* acol = new QVBoxLayout(also);
    acol->setContentsMargins(16, 16, 16, 16);
    acol->setSpacing(6);
    acol->addWidget(captionLabel(QStringLiteral("Also ready to go"), also));
    const struct {
        QStringList keys;
        QString action, description;
    } rows[] = {{caps(shortcut(m_services.agentHotkeyDescription, agentDefault())), QStringLiteral("Agent mode"),
                 QStringLiteral("Hold to dictate with AI refinement")},
                {caps(shortcut(m_services.readAloudShortcut, readAloudDefault())), QStringLiteral("Read Selection"),
                 QStringLiteral("Reads highlighted text aloud")},
                {caps(shortcut(m_services.stopShortcut, stopDefault())), QStringLiteral("Stop All"), QStringLiteral("Stops dictation and reading aloud")}};
    for (const auto& r : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(keyCaps(r.keys, also, true));
        auto* texts = new QVBoxLayout;
        texts->addWidget(W::text(r.action, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), also));
        texts->addWidget(W::text(r.description, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), also));
        row->addLayout(texts, 1);
        acol->addLayout(row);
    }
    page.content->addWidget(also);
    auto* note = new QHBoxLayout;
    note->setSpacing(6);
    note->addWidget(W::symbol(QStringLiteral("info.circle"), Theme::themeTextTertiary(), 10, host), 0, Qt::AlignTop);
    note->addWidget(W::text(QStringLiteral("The desktop reserves Alt+Tab, Super and most function keys for itself — those won't work here. Hold-modifiers "
                                           "(Right Ctrl, Ctrl, Alt) are the most reliable; combinations like Ctrl+Shift+D work well too. Anything you pick can be "
                                           "changed later in Settings."),
                            Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), host),
                    1);
    page.content->addLayout(note);
    page.content->addStretch();
    return finishPage();
}
