#include "UI/Settings/HotkeyPresetChips.h"

#include "App/Base/Theme.h"
#include "Platform/KeyCodes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using Style = HotkeyManager::DictationTriggerStyle;
using namespace KeyCodes;

QList<HotkeyPresetChips::Preset> HotkeyPresetChips::dictationPresets()
{
    return {
        {QStringLiteral("🌐 Globe (hold)"), globeKey, globeFlag, Style::hold},
        {QStringLiteral("🌐🌐 Globe (2×)"), globeKey, globeFlag, Style::doubleTap},
        {QStringLiteral("⇪ Caps Lock (hold)"), capsLockKey, 0, Style::hold},
        {QStringLiteral("⇪⇪ Caps Lock (2×)"), capsLockKey, 0, Style::doubleTap},
        {QStringLiteral("⌘ Command (hold)"), noKey, commandFlag, Style::hold},
        {QStringLiteral("⌘⌘ Command (2×)"), noKey, commandFlag, Style::doubleTap},
        {QStringLiteral("⌥ Option (hold)"), noKey, optionFlag, Style::hold},
        {QStringLiteral("⌥⌥ Option (2×)"), noKey, optionFlag, Style::doubleTap},
        {QStringLiteral("⌃ Control (hold)"), noKey, controlFlag, Style::hold},
        {QStringLiteral("⌃⌥ (hold)"), noKey, controlFlag | optionFlag, Style::hold},
        {QStringLiteral("F5 🎤 (toggle)"), 96, 0, Style::hold},
        {QStringLiteral("⌃D (toggle)"), 2, controlFlag, Style::hold},
    };
}

QList<HotkeyPresetChips::Preset> HotkeyPresetChips::agentPresets()
{
    return {
        {QStringLiteral("⌥⇧ (hold)"), noKey, optionFlag | shiftFlag, Style::hold},
        {QStringLiteral("⌃⇧ (hold)"), noKey, controlFlag | shiftFlag, Style::hold},
        {QStringLiteral("⌃⌥ (hold)"), noKey, controlFlag | optionFlag, Style::hold},
        {QStringLiteral("⌥⇧⌥⇧ (2×)"), noKey, optionFlag | shiftFlag, Style::doubleTap},
        {QStringLiteral("⌃⇧⌃⇧ (2×)"), noKey, controlFlag | shiftFlag, Style::doubleTap},
        {QStringLiteral("⌃⌥A (toggle)"), 0, controlFlag | optionFlag, Style::hold},
    };
}

QList<std::pair<int, int>> HotkeyPresetChips::rowRanges(int count, int perRow)
{
    QList<std::pair<int, int>> rows;
    if (perRow < 1)
        perRow = 1; // outside the contract; one a row rather than an endless loop
    for (int start = 0; start < count; start += perRow)
        rows.append({start, std::min(start + perRow, count)});
    return rows;
}

HotkeyPresetChips::HotkeyPresetChips(QList<Preset> presets, std::function<bool(const Preset&)> isSelected,
                                     std::function<void(const Preset&)> onPick, int perRow, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_presets(std::move(presets)), m_isSelected(std::move(isSelected)), m_onPick(std::move(onPick)), m_settings(settings)
{
    setObjectName(QStringLiteral("hotkeyPresetChips"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("Quick presets").toUpper(), this);
    caption->setObjectName(QStringLiteral("quickPresetsCaption"));
    QFont font = Theme::font(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    caption->setFont(font);
    QColor c = Theme::themeTextSecondary();
    c.setAlphaF(0.6);
    caption->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4);").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF()));
    column->addWidget(caption);

    for (const auto& [start, end] : rowRanges(int(m_presets.size()), perRow)) {
        auto* rowWidget = new QWidget(this);
        rowWidget->setObjectName(QStringLiteral("presetRow%1").arg(start));
        // A narrow window clips the last chips of a row rather than widening the whole form.
        rowWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        for (int i = start; i < end; ++i) {
            auto* chip = new QPushButton(m_presets[i].label, rowWidget);
            chip->setObjectName(QStringLiteral("preset:") + m_presets[i].label);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFlat(true);
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // a chip's text is never cut
            const Preset preset = m_presets[i];
            connect(chip, &QPushButton::clicked, this, [this, preset] {
                if (m_onPick)
                    m_onPick(preset);
                refresh();
            });
            row->addWidget(chip);
            m_chips.append(chip);
        }
        row->addStretch();
        column->addWidget(rowWidget);
        m_rows.append(rowWidget);
    }
    refresh();
}

void HotkeyPresetChips::refresh()
{
    const QColor accent = Color::accent(m_settings);
    const QColor contrast = Color::accentContrastText(m_settings);
    for (int i = 0; i < m_chips.size(); ++i) {
        QAbstractButton* chip = m_chips[i];
        const bool selected = m_isSelected && m_isSelected(m_presets[i]);
        chip->setProperty("selected", selected);
        chip->setFont(Theme::font(11, selected ? QFont::DemiBold : QFont::Normal));
        const int height = chip->fontMetrics().height() + 10 + 2;
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px;"
                                           " padding: 5px 9px; }")
                                .arg(selected ? contrast.name() : Theme::themeTextPrimary().name(),
                                     selected ? accent.name() : Theme::themeBackground().name(),
                                     selected ? QStringLiteral("transparent") : Theme::themeBorder().name())
                                .arg(height / 2));
        chip->setToolTip(selected ? QStringLiteral("Current hotkey") : QStringLiteral("Set hotkey to ") + m_presets[i].label);
    }
}

QList<int> HotkeyPresetChips::rowSizes() const
{
    QList<int> sizes;
    for (QWidget* row : m_rows)
        sizes.append(int(row->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly).size()));
    return sizes;
}
