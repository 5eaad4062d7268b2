#include "UI/Canvas/CanvasLook.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QPalette>
#include <QWidget>

static void initCanvasIcons() { Q_INIT_RESOURCE(canvasicons); }

namespace CanvasLook {

void loadIcons()
{
    static const bool loaded = (initCanvasIcons(), true);
    (void)loaded;
}

QColor accent() { return Color::accent(); }

QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

void setInk(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

QFont rounded(qreal points, QFont::Weight weight) { return Theme::font(points, weight, Theme::FontDesign::Rounded); }
QFont plain(qreal points, QFont::Weight weight) { return Theme::font(points, weight); }
QFont title() { return rounded(15, QFont::DemiBold); }
QFont body() { return plain(14); }
QFont small() { return plain(13); }
QFont caption() { return plain(12, QFont::Medium); }
QFont footnote() { return plain(11); }
QFont code() { return Theme::font(12, QFont::Normal, Theme::FontDesign::Monospaced); }

QColor windowBackground() { return Theme::themeBackground(); }
QColor controlBackground() { return Theme::themeSurface(); }
QColor textBackground() { return Theme::themeInputBackground(); }
QColor separator() { return Theme::themeBorder(); }
QColor primary() { return Theme::themeTextPrimary(); }
QColor secondary() { return Theme::themeTextSecondary(); }
QColor tertiary() { return Theme::themeTextTertiary(); }
QColor quaternary() { return faded(Theme::themeTextTertiary(), 0.6); }
QColor orange() { return Theme::themeWarning(); }
QColor green() { return Theme::themeSuccess(); }
QColor blue() { return Theme::themeInfo(); }

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QLabel* wrapped(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* l = label(text, font, color, parent);
    l->setWordWrap(true);
    return l;
}

QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(Icons::symbol(name, color).pixmap(size, size));
    l->setFixedSize(size, size);
    l->setAccessibleName(name);
    return l;
}

QFrame* rule(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, separator());
    line->setPalette(p);
    return line;
}

QLineEdit* sectionTitleEditor(const QString& objectName, const QFont& font, const QString& text, QWidget* parent,
                              std::function<void()> commit)
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(objectName);
    editor->setFrame(false);
    editor->setFont(font);
    editor->setPlaceholderText(QStringLiteral("Section title"));
    editor->setText(text);
    QObject::connect(editor, &QLineEdit::returnPressed, parent, commit);
    QObject::connect(editor, &QLineEdit::editingFinished, parent, [editor, commit] {
        if (!editor->hasFocus())
            commit();
    });
    return editor;
}

QString closeTitleEditor(QLineEdit*& editor, QWidget* title)
{
    const QString text = editor->text();
    editor->deleteLater();
    editor = nullptr;
    title->show();
    return text;
}

QPushButton* showMoreButton(QWidget* parent)
{
    auto* more = new QPushButton(parent);
    more->setObjectName(QStringLiteral("showMoreBlocks"));
    more->setFlat(true);
    more->setCursor(Qt::PointingHandCursor);
    more->setFont(small());
    QPalette linkColour = more->palette();
    linkColour.setColor(QPalette::ButtonText, accent());
    more->setPalette(linkColour);
    more->hide();
    return more;
}

void setShowMoreText(QAbstractButton* button, int hidden, int page)
{
    button->setVisible(hidden > 0);
    if (hidden > page)
        button->setText(QStringLiteral("Show %1 more \u00b7 %2 blocks not shown").arg(page).arg(QLocale().toString(hidden)));
    else if (hidden > 1)
        button->setText(QStringLiteral("Show the other %1 blocks").arg(hidden));
    else if (hidden == 1)
        button->setText(QStringLiteral("Show the other block"));
}

}
