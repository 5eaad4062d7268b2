#include "AutoComplete/StablePromptWindow.h"

#include "Platform/TextUnits.h"

#include <QStringList>

QString StablePromptWindow::window(const QString& text)
{
    const QStringList g = TextUnits::graphemes(text);
    const int n = int(g.size());
    const auto join = [&](int from, int count) { return g.mid(from, count).join(QString()); };
    if (n <= windowChars) {
        m_windowCutOffset = 0;
        m_windowHead.clear();
        return text;
    }
    if (!m_windowHead.isEmpty()) {
        const int headCount = int(TextUnits::graphemeCount(m_windowHead));
        if (n >= m_windowCutOffset + headCount && n - m_windowCutOffset <= windowChars + windowSlack
            && join(m_windowCutOffset, headCount) == m_windowHead)
            return join(m_windowCutOffset, -1);
    }
    const int bandStart = n - windowChars;
    const int bandEnd = n - (windowChars - windowSlack);
    int start = -1;
    for (int i = bandStart; i < bandEnd && start < 0; ++i)
        if (g[i] == QLatin1String("\n"))
            start = i + 1;
    for (int i = bandStart; i < bandEnd && start < 0; ++i) {
        if ((g[i] == QLatin1String(".") || g[i] == QLatin1String("!") || g[i] == QLatin1String("?")) && i + 1 < n
            && !g[i + 1].isEmpty() && g[i + 1].at(0).isSpace())
            start = i + 2;
    }
    if (start < 0)
        start = bandStart;
    m_windowCutOffset = start;
    m_windowHead = join(start, headLength);
    return join(start, -1);
}
