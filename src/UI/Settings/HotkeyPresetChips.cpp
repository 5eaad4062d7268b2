#include "UI/Settings/HotkeyPresetChips.h"

#include "Platform/ShortcutText.h"

#include "Base/Theme.h"
#include "Platform/KeyCodes.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using Style = HotkeyManager::DictationTriggerStyle;
using namespace KeyCodes;

namespace {
// One row of chips, 6 apart. Where the window is too narrow for the whole row, the chips that
// don't fit go on under the others instead of being cut.
class ChipRow : public QWidget {
public:
    explicit ChipRow(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* chip) { m_chips.append(chip); }

    QSize sizeHint() const override
    {
        int w = 0, h = 0;
        for (QWidget* c : m_chips) {
            w += (w ? kSpacing : 0) + c->width();
            h = std::max(h, c->height());
        }
        return {w, h};
    }
    QSize minimumSizeHint() const override
    {
        int w = 0;
        for (QWidget* c : m_chips)
            w = std::max(w, c->width());
        return {w, arrange(w, false)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    static constexpr int kSpacing = 6;
    int arrange(int width, bool apply) const
    {
        int x = 0, y = 0, lineHeight = 0;
        for (QWidget* c : m_chips) {
            if (x > 0 && x + c->width() > width) {
                x = 0;
                y += lineHeight + kSpacing;
                lineHeight = 0;
            }
            if (apply)
                c->move(x, y);
            x += c->width() + kSpacing;
            lineHeight = std::max(lineHeight, c->height());
        }
        return y + lineHeight;
    }
    QList<QWidget*> m_chips;
};
}

namespace {
// "Right Ctrl (hold)", "Alt+Shift (2×)", "Ctrl+D (toggle)": the keys as the formatter writes them.
HotkeyPresetChips::Preset preset(quint16 key, quint64 flags, Style style)
{
    const bool toggles = key != noKey && key != globeKey && key != capsLockKey;
    const QString how = toggles ? QStringLiteral("toggle") : style == Style::doubleTap ? QStringLiteral("2×") : QStringLiteral("hold");
    return {ShortcutText::combination(key, flags) + QStringLiteral(" (") + how + QLatin1Char(')'), key, flags, style};
}
}

QList<HotkeyPresetChips::Preset> HotkeyPresetChips::dictationPresets()
{
    return {
        preset(globeKey, globeFlag, Style::hold),
        preset(globeKey, globeFlag, Style::doubleTap),
        preset(capsLockKey, 0, Style::hold),
        preset(capsLockKey, 0, Style::doubleTap),
        preset(noKey, commandFlag, Style::hold),
        preset(noKey, commandFlag, Style::doubleTap),
        preset(noKey, optionFlag, Style::hold),
        preset(noKey, optionFlag, Style::doubleTap),
        preset(noKey, controlFlag, Style::hold),
        preset(noKey, controlFlag | optionFlag, Style::hold),
        preset(96, 0, Style::hold),
        preset(2, controlFlag, Style::hold),
    };
}

QList<HotkeyPresetChips::Preset> HotkeyPresetChips::agentPresets()
{
    return {
        preset(noKey, optionFlag | shiftFlag, Style::hold),
        preset(noKey, controlFlag | shiftFlag, Style::hold),
        preset(noKey, controlFlag | optionFlag, Style::hold),
        preset(noKey, optionFlag | shiftFlag, Style::doubleTap),
        preset(noKey, controlFlag | shiftFlag, Style::doubleTap),
        preset(0, controlFlag | optionFlag, Style::hold),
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
        auto* rowWidget = new ChipRow(this);
        rowWidget->setObjectName(QStringLiteral("presetRow%1").arg(start));
        for (int i = start; i < end; ++i) {
            auto* chip = new QPushButton(m_presets[i].label, rowWidget);
            chip->setObjectName(QStringLiteral("preset:") + m_presets[i].label);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFlat(true);
            const Preset preset = m_presets[i];
            connect(chip, &QPushButton::clicked, this, [this, preset] {
                if (m_onPick)
                    m_onPick(preset);
                refresh();
            });
            rowWidget->add(chip);
            m_chips.append(chip);
        }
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
        const QFontMetrics metrics(chip->font());
        const int height = metrics.height() + 10 + 2;
        // The style sheet's padding is not in the button's own size: give it room for the text.
        chip->setFixedSize(metrics.horizontalAdvance(m_presets[i].label) + 18 + 2 + 6, height);
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px;"
                                           " padding: 5px 9px; }")
                                .arg(selected ? contrast.name() : Theme::themeTextPrimary().name(),
                                     selected ? accent.name() : Theme::themeBackground().name(),
                                     selected ? QStringLiteral("transparent") : Theme::themeBorder().name())
                                .arg(height / 2));
        chip->setToolTip(selected ? QStringLiteral("Current hotkey") : QStringLiteral("Set hotkey to ") + m_presets[i].label);
    }
    for (QWidget* row : m_rows) {
        row->updateGeometry();
        QResizeEvent again(row->size(), row->size());
        QCoreApplication::sendEvent(row, &again);
    }
}

QList<int> HotkeyPresetChips::rowSizes() const
{
    QList<int> sizes;
    for (QWidget* row : m_rows)
        sizes.append(int(row->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly).size()));
    return sizes;
}

#include "moc_HotkeyPresetChips.cpp"
