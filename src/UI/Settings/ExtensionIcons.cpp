#include "UI/Settings/ExtensionIcons.h"

#include "UI/Kit/ExtensionCategories.h"

#include "Base/Theme.h"
#include "UI/Settings/SettingsTab.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

static void initExtensionIconResources() { Q_INIT_RESOURCE(extensionicons); }

namespace ExtensionIcons {

void ensureResources()
{
    static const bool done = (initExtensionIconResources(), true);
    (void)done;
    SettingsTabs::ensureIcons();
}

QString extensionIconName(const QString& id, ExtensionCategory category)
{
    static const QList<QPair<QString, QString>> table{
        {"ffmpeg", "waveform.path.ecg"},
        {"yt-dlp", "play.rectangle.fill"},
        {"imagemagick", "photo.fill"},
        {"exiftool", "info.circle.fill"},
        {"ghostscript", "doc.richtext"},
        {"qpdf", "doc.badge.gearshape"},
        {"pandoc", "doc.badge.arrow.up"},
        {"ocrmypdf", "text.magnifyingglass"},
        {"poppler", "doc.text.fill"},
        {"file", "questionmark.folder.fill"},
        {"mdls", "magnifyingglass.circle.fill"},
        {"diskutil", "internaldrive.fill"},
        {"sips", "photo.badge.checkmark.fill"},
        {"shortcuts", "bolt.fill"},
        {"open", "arrow.up.forward.app.fill"},
        {"say", "speaker.wave.2.fill"},
        {"clipboard", "doc.on.clipboard.fill"},
        {"curl", "icloud.and.arrow.down.fill"},
        {"archive", "archivebox.fill"},
        {"trash", "trash.fill"},
    };
    for (const auto& [known, symbol] : table)
        if (known == id)
            return symbol;
    return categorySymbol(category);
}

QString categorySymbol(ExtensionCategory category) { return ExtensionCategories::symbol(category); }

QString categoryTitle(ExtensionCategory category) { return ExtensionCategories::title(category); }

QList<ExtensionCategory> allCategories() { return ExtensionCategories::all(); }

QLabel* capsule(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("capsule:") + text);
    label->setFont(Theme::font(10, QFont::DemiBold));
    QColor fill = colour;
    fill.setAlphaF(0.15);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 7px; padding: 1px 6px; }")
                             .arg(colour.name())
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QLabel* tile(const QString& symbol, const QColor& colour, const QColor& fill, QWidget* parent)
{
    ensureResources();
    auto* label = ScreenWidgets::symbol(symbol, colour, 18, parent);
    label->setFixedSize(30, 30);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 7px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    return label;
}
}

SafetyLevelBadge::SafetyLevelBadge(ExtensionSafetyLevel level, QWidget* parent) : QWidget(parent), m_level(level)
{
    ExtensionIcons::ensureResources();
    setObjectName(QStringLiteral("safetyBadge"));
    setAccessibleName(word(level));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 1, 7, 1);
    line->setSpacing(3);
    const QColor c = colour(level);
    line->addWidget(ScreenWidgets::symbol(symbolName(level), c, 10, this));
    QLabel* text = ScreenWidgets::text(word(level), Theme::font(10, QFont::DemiBold), c, this);
    text->setWordWrap(false);
    line->addWidget(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString SafetyLevelBadge::symbolName(ExtensionSafetyLevel level)
{
    switch (level) {
    case ExtensionSafetyLevel::safe: return QStringLiteral("checkmark.shield.fill");
    case ExtensionSafetyLevel::medium: return QStringLiteral("exclamationmark.shield.fill");
    case ExtensionSafetyLevel::advanced: return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

QString SafetyLevelBadge::word(ExtensionSafetyLevel level)
{
    switch (level) {
    case ExtensionSafetyLevel::safe: return QStringLiteral("Safe");
    case ExtensionSafetyLevel::medium: return QStringLiteral("Medium");
    case ExtensionSafetyLevel::advanced: return QStringLiteral("Advanced");
    }
    return {};
}

QColor SafetyLevelBadge::colour(ExtensionSafetyLevel level)
{
    return level == ExtensionSafetyLevel::safe ? ScreenWidgets::green() : ScreenWidgets::orange();
}

void SafetyLevelBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(shape, ScreenWidgets::withAlpha(colour(m_level), 0.15));
}

#include "moc_ExtensionIcons.cpp"
