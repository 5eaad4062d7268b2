#include "UI/Settings/AppearanceSettingsTab.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "Base/SettingsTable.h"
#include "Platform/SettingsTable.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
// The sync this system has: the dictionary, snippets and profile through the shared file.
const Setting<bool>& kSync = Settings::cloudKeyValueStoreAvailable;

QColor alpha(QColor c, qreal a) { return ScreenWidgets::withAlpha(c, a); }
/// The desktop's own accent (the palette's highlight), for the hover tints.
QColor systemAccent() { return QPalette().color(QPalette::Highlight); }

QLabel* sectionTitle(const QString& text)
{
    return ScreenWidgets::text(text, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary());
}

QLabel* description(const QString& text)
{
    QLabel* label = ScreenWidgets::text(text, Theme::font(12, QFont::Medium), alpha(Theme::themeTextSecondary(), 0.6));
    label->setWordWrap(true);
    return label;
}
}

// ---- ThemeModeButton ------------------------------------------------------------------------

ThemeModeButton::ThemeModeButton(const QString& mode, const QString& label, const QString& icon, const SettingsStore& settings,
                                 QWidget* parent)
    : QAbstractButton(parent), m_mode(mode), m_label(label), m_icon(icon), m_settings(settings)
{
    setObjectName(QStringLiteral("mode:") + mode);
    setText(label);
    setAccessibleName(label);
    setFixedSize(80, 70);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void ThemeModeButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QColor ThemeModeButton::fill() const
{
    if (m_selected)
        return alpha(Color::accent(m_settings), 0.15);
    if (m_hovered)
        return alpha(systemAccent(), 0.08);
    return alpha(Theme::themeSurface(), 0.6);
}

QColor ThemeModeButton::borderColour() const { return m_selected ? Color::accent(m_settings) : Theme::themeBorder(); }
qreal ThemeModeButton::borderWidth() const { return m_selected ? 2 : 0.5; }

void ThemeModeButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ThemeModeButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ThemeModeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = borderWidth();
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
    p.fillPath(tile, fill());
    const QColor iconColour = m_selected ? Color::accent(m_settings) : Theme::themeTextSecondary();
    const QSize iconSize(24, 24);
    const QFont labelFont = Theme::font(12, QFont::Medium);
    const int labelHeight = QFontMetrics(labelFont).height();
    const int top = (height() - (iconSize.height() + 8 + labelHeight)) / 2;
    const QRect iconRect(QPoint((width() - iconSize.width()) / 2, top), iconSize);
    Icons::symbol(m_icon, iconColour).paint(&p, iconRect);
    p.setFont(labelFont);
    p.setPen(m_selected ? Theme::themeTextPrimary() : Theme::themeTextSecondary());
    p.drawText(QRect(0, iconRect.bottom() + 1 + 8, width(), labelHeight), Qt::AlignHCenter | Qt::AlignTop, m_label);
    p.setPen(QPen(borderColour(), w));
    p.drawPath(tile);
}

// ---- AccentColorButton ----------------------------------------------------------------------

AccentColorButton::AccentColorButton(const QString& name, const QString& hex, QWidget* parent)
    : QAbstractButton(parent), m_name(name), m_hex(hex)
{
    setObjectName(QStringLiteral("accent:") + hex);
    setText(name);
    setAccessibleName(name);
    setToolTip(name);
    setMinimumSize(10, 70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void AccentColorButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void AccentColorButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AccentColorButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AccentColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(back, alpha(systemAccent(), 0.08));
    }
    const QFont nameFont = Theme::font(10, QFont::Normal);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int ring = 42;
    const int top = qMax(0, (height() - (ring + 4 + nameHeight)) / 2);
    const QPointF centre(width() / 2.0, top + ring / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Color::hex(m_hex));
    p.drawEllipse(centre, 18, 18);
    if (m_selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::themeTextPrimary(), 3));
        p.drawEllipse(centre, 19.5, 19.5);
        Icons::symbol(QStringLiteral("checkmark"), Qt::white).paint(&p, QRect(int(centre.x()) - 8, int(centre.y()) - 8, 16, 16));
    }
    p.setFont(nameFont);
    p.setPen(m_selected ? Theme::themeTextPrimary() : alpha(Theme::themeTextSecondary(), 0.6));
    p.drawText(QRect(0, top + ring + 4, width(), nameHeight), Qt::AlignHCenter | Qt::AlignTop, m_name);
}

// ---- AppearanceSettingsTab ------------------------------------------------------------------

const QList<AppearanceSettingsTab::ThemeMode>& AppearanceSettingsTab::themeModes()
{
    static const QList<ThemeMode> modes{
        {QStringLiteral("system"), QStringLiteral("System"), QStringLiteral("circle.lefthalf.filled")},
        {QStringLiteral("light"), QStringLiteral("Light"), QStringLiteral("sun.max.fill")},
        {QStringLiteral("dark"), QStringLiteral("Dark"), QStringLiteral("moon.fill")},
    };
    return modes;
}

const QList<AppearanceSettingsTab::AccentEntry>& AppearanceSettingsTab::palette()
{
    static const QList<AccentEntry> entries{
        {QStringLiteral("Red"), QStringLiteral("E53E3E")},    {QStringLiteral("Orange"), QStringLiteral("F97316")},
        {QStringLiteral("Golden Yellow"), QStringLiteral("EAB308")}, {QStringLiteral("Blue"), QStringLiteral("3B82F6")},
        {QStringLiteral("Indigo"), QStringLiteral("6366F1")}, {QStringLiteral("Purple"), QStringLiteral("8B5CF6")},
        {QStringLiteral("Pink"), QStringLiteral("EC4899")},   {QStringLiteral("Green"), QStringLiteral("22C55E")},
        {QStringLiteral("Teal"), QStringLiteral("14B8A6")},   {QStringLiteral("Cyan"), QStringLiteral("06B6D4")},
    };
    return entries;
}

AppearanceSettingsTab::AppearanceSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Appearance"), parent)
{
    SettingsStore* store = &settings();
    auto block = [this](QLabel* title) {
        auto* widget = new QWidget;
        auto* column = new QVBoxLayout(widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(title);
        addToBody(widget);
        return column;
    };

    QVBoxLayout* themeBlock = block(sectionTitle(QStringLiteral("Theme")));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(16);
    for (const ThemeMode& m : themeModes()) {
        auto* button = new ThemeModeButton(m.value, m.label, m.icon, *store);
        connect(button, &QAbstractButton::clicked, this, [store, value = m.value] { store->set(Settings::appearanceMode, value); });
        modes->addWidget(button);
        m_modes.append(button);
    }
    modes->addStretch();
    themeBlock->addLayout(modes);
    addToBody(ScreenWidgets::line());

    QVBoxLayout* accentBlock = block(sectionTitle(QStringLiteral("Accent Color")));
    accentBlock->addWidget(description(
        QStringLiteral("Choose a color that reflects your style. This color is used for buttons, highlights, and key UI elements.")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    for (int i = 0; i < palette().size(); ++i) {
        const AccentEntry& e = palette()[i];
        auto* button = new AccentColorButton(e.name, e.hex);
        connect(button, &QAbstractButton::clicked, this, [store, hex = e.hex] { store->set(Settings::accentColorHex, hex); });
        grid->addWidget(button, i / 5, i % 5);
        m_accents.append(button);
    }
    for (int c = 0; c < 5; ++c)
        grid->setColumnStretch(c, 1);
    accentBlock->addLayout(grid);
    addToBody(ScreenWidgets::line());

    QVBoxLayout* syncBlock = block(sectionTitle(QStringLiteral("Sync")));
    m_sync = new ToggleSwitch(QStringLiteral("Sync Through a Shared File"));
    m_sync->setObjectName(kSync.key);
    m_sync->setFont(Theme::font(14, QFont::Normal));
    syncBlock->addWidget(m_sync);
    auto* syncText = description(QStringLiteral(
        "Sync your dictionary, snippets and profile with Quorvel on your other computers through the sync file chosen in Storage. "
        "Notes and transcriptions stay on this computer. Requires restart."));
    syncText->setContentsMargins(0, 0, 0, 0);
    syncBlock->setSpacing(2);
    syncBlock->addWidget(syncText);
    follow(kSync, m_sync, [this, store] {
        const QSignalBlocker block(m_sync);
        m_sync->setChecked(store->value(kSync));
    });
    // Used when the app starts next; nothing changes now.
    connect(m_sync, &QCheckBox::clicked, this, [store](bool on) { store->set(kSync, on); });

    follow(Settings::appearanceMode, this, [this] { refresh(); });
    follow(Settings::accentColorHex, this, [this] { refresh(); });
    finish();
}

void AppearanceSettingsTab::refresh()
{
    const QString mode = settings().value(Settings::appearanceMode);
    const QString accent = settings().value(Settings::accentColorHex);
    // The selected mode's tint is the accent: redrawn on either change.
    for (ThemeModeButton* b : m_modes)
        b->setSelected(modeSelected(mode, b->mode()));
    for (AccentColorButton* b : m_accents)
        b->setSelected(accentSelected(accent, b->hex()));
}

#include "moc_AppearanceSettingsTab.cpp"
