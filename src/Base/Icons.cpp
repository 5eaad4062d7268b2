#include "Base/Icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The icons are compiled into the static core library; register them on first use.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace {
QString resourcePath(const QString& name);
void ensureResources()
{
    static const bool done = (initIconResources(), true);
    (void)done;
}
QString resourcePath(const QString& name) { ensureResources(); return QStringLiteral(":/icons/%1.svg").arg(name); }

const QHash<QString, QString>& themeFallbacks()
{
    static const QHash<QString, QString> map{
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("power"), QStringLiteral("application-exit")},
    };
    return map;
}
}

namespace Icons {

bool has(const QString& name) { return QFile::exists(resourcePath(name)) || themeFallbacks().contains(name); }

QIcon symbol(const QString& name, const QColor& color)
{
    const QString path = resourcePath(name);
    if (!QFile::exists(path)) {
        const QString themed = themeFallbacks().value(name);
        return themed.isEmpty() ? QIcon() : QIcon::fromTheme(themed);
    }
    if (!color.isValid())
        return QIcon(path);
    // Rendered once per symbol and colour: panels rebuilt at each change of the dictation's state
    // asked for the same icons again, and drawing them held the main thread while the user spoke.
    static QHash<QString, QIcon> rendered;
    const QString key = name + QLatin1Char('#') + color.name(QColor::HexArgb);
    if (const auto it = rendered.constFind(key); it != rendered.constEnd())
        return *it;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        renderer.render(&p);
        p.end();
        icon.addPixmap(pm);
    }
    rendered.insert(key, icon);
    return icon;
}

}
