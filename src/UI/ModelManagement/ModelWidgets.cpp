#include "UI/ModelManagement/ModelWidgets.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "UI/Kit/ListScreenWidgets.h"
#include "UI/Kit/ModelScreenRules.h"
#include <QVBoxLayout>

namespace ModelWidgets {

QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(int(alpha * color.alphaF() * 255));
}

QColor accent() { return Color::accent(); }
QColor green() { return QColor(52, 199, 89); }
QColor orange() { return QColor(255, 149, 0); }
QColor red() { return QColor(255, 69, 58); }
QColor blue() { return QColor(10, 132, 255); }
QColor secondary() { return Theme::themeTextSecondary(); }
QColor tertiary() { return Theme::themeTextTertiary(); }

QLabel* text(const QString& value, qreal points, QFont::Weight weight, const QColor& color, bool rounded)
{
    auto* label = new QLabel(value);
    label->setFont(Theme::font(points, weight, rounded ? Theme::FontDesign::Rounded : Theme::FontDesign::Default));
    label->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(rgba(color)));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* linesOfText(const QString& value, int lines, qreal points, QFont::Weight weight, const QColor& color)
{
    // At most `lines` lines, the last one ending in "…" when more would follow; the whole text
    // in the tool tip.
    auto* label = new LineClampLabel(value, lines);
    label->setFont(Theme::font(points, weight));
    label->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(rgba(color)));
    label->setMinimumWidth(40);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* badge(const QString& value, const QColor& color, qreal points, const QColor& fill, bool capsule)
{
    auto* label = new QLabel(value);
    label->setObjectName(QStringLiteral("badge"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(points, QFont::Bold));
    const QColor background = fill.isValid() ? fill : QColor(color.red(), color.green(), color.blue(), 46);
    label->setStyleSheet(QStringLiteral("color:%1; background:%2; border-radius:%3px; padding:1px 5px;")
                             .arg(rgba(fill.isValid() ? QColor(Qt::white) : color), rgba(background), QString::number(capsule ? 7 : 4)));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QPushButton* button(const QString& title, ButtonKind kind, const QString& objectName, const QColor& colorIn,
                    const QString& symbol, int height)
{
    auto* b = new QPushButton(title);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::font(12, QFont::DemiBold));
    b->setMinimumHeight(height);
    const QColor color = colorIn.isValid() ? colorIn : accent();
    QString sheet;
    QColor iconColor;
    switch (kind) {
    case ButtonKind::filled:
        iconColor = Color::accentContrastText();
        sheet = QStringLiteral("QPushButton{color:%1; background:%2; border:none; border-radius:7px; padding:0 12px;}"
                               "QPushButton:hover{background:%3;}")
                    .arg(rgba(iconColor), rgba(color), rgba(color.lighter(112)));
        break;
    case ButtonKind::tinted:
        iconColor = Theme::themeTextPrimary();
        sheet = QStringLiteral("QPushButton{color:%1; background:%2; border:none; border-radius:7px; padding:0 12px;}"
                               "QPushButton:hover{background:%3;}")
                    .arg(rgba(iconColor), rgba(tertiary(), 0.2), rgba(tertiary(), 0.3));
        break;
    case ButtonKind::outlined:
        iconColor = color;
        sheet = QStringLiteral("QPushButton{color:%1; background:transparent; border:1px solid %2; border-radius:7px; padding:0 10px;}"
                               "QPushButton:hover{background:%3;}")
                    .arg(rgba(color), rgba(color, 0.4), rgba(color, 0.1));
        break;
    case ButtonKind::plain:
        iconColor = color;
        sheet = QStringLiteral("QPushButton{color:%1; background:transparent; border:none; padding:0 4px;}"
                               "QPushButton:hover{text-decoration:underline;}")
                    .arg(rgba(color));
        break;
    }
    b->setStyleSheet(sheet);
    if (!symbol.isEmpty() && Icons::has(symbol)) {
        b->setIcon(Icons::symbol(symbol, iconColor));
        b->setIconSize(QSize(12, 12));
    }
    return b;
}

QFrame* card(const QColor& fill, const QColor& border, int radius, QBoxLayout* layout, const QString& name)
{
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2; border:1px solid %3; border-radius:%4px;}")
                             .arg(name, rgba(fill), rgba(border), QString::number(radius)));
    frame->setLayout(layout);
    return frame;
}

QLabel* symbolTile(const QString& symbol, int size, int symbolSize, const QColor& fill, const QColor& symbolColor, int radius)
{
    auto* tile = new QLabel;
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background:%1; border-radius:%2px;").arg(rgba(fill)).arg(radius));
    const QIcon icon = Icons::symbol(symbol, symbolColor);
    if (!icon.isNull())
        tile->setPixmap(icon.pixmap(symbolSize, symbolSize));
    return tile;
}

namespace {
class Bar : public QWidget {
public:
    Bar(double fraction, QColor color, int height) : m_fraction(std::clamp(fraction, 0.0, 1.0)), m_color(color)
    {
        setFixedHeight(height);
        setObjectName(QStringLiteral("progressBar"));
        setProperty("fraction", m_fraction);
    }
    void setFraction(double fraction)
    {
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction == m_fraction)
            return;
        m_fraction = fraction;
        setProperty("fraction", m_fraction);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal r = height() / 2.0;
        QColor track = tertiary();
        track.setAlphaF(0.25);
        p.setBrush(track);
        p.drawRoundedRect(rect(), r, r);
        if (m_fraction > 0) {
            p.setBrush(m_color);
            p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), r, r);
        }
    }

private:
    double m_fraction;
    QColor m_color;
};
}

QWidget* bar(double fraction, const QColor& color, int width, int height)
{
    auto* b = new Bar(fraction, color, height);
    if (width > 0)
        b->setFixedWidth(width);
    return b;
}

QWidget* shrinkable(QLayout* layout, int minimumWidth)
{
    auto* w = new QWidget;
    w->setLayout(layout);
    w->setMinimumWidth(minimumWidth);
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

QPushButton* closeButton(QDialog* dialog)
{
    auto* close = button(QStringLiteral("✕"), ButtonKind::plain, QStringLiteral("close"), tertiary());
    close->setFont(Theme::font(18, QFont::Bold));
    close->setToolTip(QStringLiteral("Close"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    return close;
}

QScrollArea* pageScroll()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QHBoxLayout* hbox(int spacing)
{
    auto* l = new QHBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout* vbox(int spacing)
{
    auto* l = new QVBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QWidget* downloadStrip(const DownloadProgress& progress, const QString& id, QObject* context, std::function<void()> onCancel,
                       std::function<void()> onRetry)
{
    auto* strip = vbox(4);
    if (progress.failureMessage) {
        auto* failure = text(QStringLiteral("Download failed: ") + *progress.failureMessage, 11, QFont::Normal, orange());
        failure->setObjectName(QStringLiteral("failure:") + id);
        failure->setWordWrap(true);
        failure->setMinimumWidth(40);
        strip->addWidget(failure);
    } else {
        QWidget* b = bar(ModelScreenRules::fractionDone(progress), accent());
        b->setObjectName(QStringLiteral("bar:") + id);
        strip->addWidget(b);
    }
    auto* counts = hbox(8);
    auto* bytes = text(ModelScreenRules::byteCounts(progress), 10, QFont::Normal, tertiary());
    bytes->setObjectName(QStringLiteral("bytes:") + id);
    counts->addWidget(bytes);
    counts->addStretch();
    if (progress.failureMessage && onRetry) {
        auto* again = button(QStringLiteral("Download"), ButtonKind::plain, QStringLiteral("retry:") + id, accent());
        QObject::connect(again, &QPushButton::clicked, context, std::move(onRetry));
        counts->addWidget(again);
    }
    auto* cancel = button(QStringLiteral("Cancel"), ButtonKind::plain, QStringLiteral("cancel:") + id, red());
    cancel->setFont(Theme::font(11, QFont::Normal));
    QObject::connect(cancel, &QPushButton::clicked, context, std::move(onCancel));
    counts->addWidget(cancel);
    strip->addLayout(counts);
    return shrinkable(strip);
}

bool updateProgressInPlace(QWidget* root, const QMap<QString, DownloadProgress>& before, const QMap<QString, DownloadProgress>& after)
{
    if (before.keys() != after.keys())
        return false;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (it->failureMessage.has_value() != before.value(it.key()).failureMessage.has_value())
            return false;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (*it == before.value(it.key()))
            continue;
        const QString id = it.key();
        const QString percent = QStringLiteral("%1%").arg(ModelScreenRules::percent(*it));
        for (const QString& name : {QStringLiteral("percent:"), QStringLiteral("rowPercent:"), QStringLiteral("heroPrimary:")})
            for (QLabel* l : root->findChildren<QLabel*>(name + id))
                if (l->text().endsWith(QLatin1Char('%')))
                    l->setText(percent);
        for (QLabel* l : root->findChildren<QLabel*>(QStringLiteral("bytes:") + id))
            l->setText(ModelScreenRules::byteCounts(*it));
        for (const QString& name : {QStringLiteral("bar:"), QStringLiteral("rowBar:")})
            for (QWidget* w : root->findChildren<QWidget*>(name + id))
                if (auto* b = dynamic_cast<Bar*>(w))
                    b->setFraction(ModelScreenRules::fractionDone(*it));
    }
    return true;
}

void replaceScrollContent(QScrollArea* area, QWidget* content)
{
    const int value = area->verticalScrollBar()->value();
    if (QWidget* old = area->takeWidget())
        old->deleteLater();
    area->setWidget(content);
    area->verticalScrollBar()->setValue(value);
}

QFrame* divider(bool vertical)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(rgba(Theme::themeBorder())));
    return line;
}

}
