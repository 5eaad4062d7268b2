#include "UI/Settings/AutoCompleteTabWidgets.h"

#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace AutoCompleteTabWidgets {

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QLabel* captionLabel(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* l = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), color, parent);
    l->setWordWrap(true);
    return l;
}

QLabel* headingLabel(const QString& text, QWidget* parent)
{
    QLabel* l = ScreenWidgets::text(text, Theme::font(13, QFont::DemiBold), Theme::themeTextSecondary(), parent);
    l->setAccessibleName(text);
    l->setAccessibleDescription(QStringLiteral("heading"));
    return l;
}

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFont(Theme::font(11, QFont::Normal));
    return b;
}

}
