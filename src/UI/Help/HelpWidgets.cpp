#include "UI/Help/HelpWidgets.h"

#include "Base/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace HelpWidgets {

QColor faded(const QColor& colour, qreal opacity)
{
    QColor c = colour;
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, Theme::themeBorder());
    line->setPalette(p);
    return line;
}

void useThemeBackground(QWidget* widget)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, Theme::themeBackground());
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

QScrollArea* scrollArea(QWidget* body)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThemeBackground(body);
    scroll->setWidget(body);
    return scroll;
}

QWidget* sheetHeader(const QString& symbol, const QString& title, const QString& subtitle, QWidget** closeButton)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 24, 24, 24);
    row->addWidget(label(symbol, Theme::font(24, QFont::Normal), Color::accent()));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(label(title, Theme::font(18, QFont::Medium, Theme::FontDesign::Rounded), Theme::themeTextPrimary()));
    if (!subtitle.isEmpty())
        column->addWidget(label(subtitle, Theme::font(12, QFont::Medium), Theme::themeTextSecondary()));
    row->addLayout(column, 1);
    if (closeButton) {
        auto* close = new QPushButton(QStringLiteral("✕"));
        close->setFlat(true);
        close->setAccessibleName(QStringLiteral("Close"));
        close->setFont(Theme::font(16, QFont::Normal));
        row->addWidget(close, 0, Qt::AlignTop);
        *closeButton = close;
    }
    return header;
}

}
