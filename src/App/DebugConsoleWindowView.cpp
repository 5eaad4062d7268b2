#include "App/DebugConsoleWindowView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr qsizetype kMaxShownCharacters = 2000;
}

LogTextView::LogTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(4);
    setViewportMargins(2, 0, 2, 0);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    setFont(mono);
    setUndoRedoEnabled(false);
}

QColor LogTextView::color(DebugConsole::LogLevel level)
{
    switch (level) {
    case DebugConsole::LogLevel::info: return Theme::themeTextPrimary();
    case DebugConsole::LogLevel::success: return QColor(0x30, 0xD1, 0x58);
    case DebugConsole::LogLevel::warning: return QColor(0xFF, 0x9F, 0x0A);
    case DebugConsole::LogLevel::error: return QColor(0xFF, 0x45, 0x3A);
    case DebugConsole::LogLevel::debug: return QColor(0xBF, 0x5A, 0xF2);
    }
    return Theme::themeTextPrimary();
}

QString LogTextView::lineText(const DebugConsole::LogEntry& e)
{
    QString message = e.message;
    if (message.size() > kMaxShownCharacters)
        message = message.left(kMaxShownCharacters) + QStringLiteral(" … (%1 chars, use Copy all logs for the full text)").arg(e.message.size());
    return DebugConsole::formatTime(e.timestamp) + QLatin1Char(' ') + DebugConsole::rawValue(e.level) + QStringLiteral(" [")
        + e.category + QStringLiteral("] ") + message;
}

bool LogTextView::suffixMatchesPrefix(const QList<QUuid>& old, qsizetype k, const QList<QUuid>& now)
{
    const qsizetype overlap = old.size() - k;
    if (overlap < 0 || now.size() < overlap)
        return false;
    for (qsizetype i = 0; i < overlap; ++i)
        if (old[k + i] != now[i])
            return false;
    return true;
}

bool LogTextView::isAtBottom() const
{
    const QScrollBar* bar = verticalScrollBar();
    if (!bar || bar->maximum() == 0)
        return true;
    return double(bar->value()) / double(bar->maximum()) >= 0.99;
}

void LogTextView::appendLines(const QList<DebugConsole::LogEntry>& entries, qsizetype from, QTextCursor& cursor)
{
    QTextCharFormat prefixFormat;
    prefixFormat.setForeground(Theme::themeTextSecondary());
    for (qsizetype i = from; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const QString line = lineText(e);
        const QString prefix = DebugConsole::formatTime(e.timestamp) + QLatin1Char(' ') + DebugConsole::rawValue(e.level)
            + QStringLiteral(" [") + e.category + QStringLiteral("] ");
        QTextCharFormat messageFormat;
        messageFormat.setForeground(color(e.level));
        cursor.insertText(prefix, prefixFormat);
        cursor.insertText(line.mid(prefix.size()) + QLatin1Char('\n'), messageFormat);
        m_lineLengths.append(line.size() + 1);
    }
}

LogTextView::UpdateKind LogTextView::update(const QList<DebugConsole::LogEntry>& entries, bool autoScroll)
{
    QList<QUuid> now;
    now.reserve(entries.size());
    for (const auto& e : entries)
        now.append(e.id);
    const bool wasAtBottom = isAtBottom();
    if (now == m_shownIds)
        return UpdateKind::none;

    const QList<QUuid>& old = m_shownIds;
    UpdateKind kind = UpdateKind::rebuild;
    qsizetype k = -1;
    if (!now.isEmpty()) {
        if (old.isEmpty() || (now.first() == old.first() && now.size() >= old.size() && suffixMatchesPrefix(old, 0, now)))
            kind = UpdateKind::append;
        else if ((k = old.indexOf(now.first())) > 0 && suffixMatchesPrefix(old, k, now))
            kind = UpdateKind::trimAndAppend;
    }

    QTextCursor cursor(document());
    const int scrollValue = verticalScrollBar()->value();
    cursor.beginEditBlock();
    switch (kind) {
    case UpdateKind::append:
        cursor.movePosition(QTextCursor::End);
        appendLines(entries, old.size(), cursor);
        break;
    case UpdateKind::trimAndAppend: {
        qsizetype trimmed = 0;
        for (qsizetype i = 0; i < k; ++i)
            trimmed += m_lineLengths[i];
        const int length = document()->characterCount() - 1;
        cursor.setPosition(0);
        cursor.setPosition(int(std::min<qsizetype>(trimmed, length)), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_lineLengths.remove(0, k);
        cursor.movePosition(QTextCursor::End);
        appendLines(entries, old.size() - k, cursor);
        break;
    }
    default:
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        m_lineLengths.clear();
        appendLines(entries, 0, cursor);
        break;
    }
    cursor.endEditBlock();
    m_shownIds = now;
    if (autoScroll && wasAtBottom)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    else
        verticalScrollBar()->setValue(std::min(scrollValue, verticalScrollBar()->maximum()));
    return kind;
}

PermissionIndicator::PermissionIndicator(const QString& name, bool isGranted, QWidget* parent)
    : QWidget(parent), m_granted(isGranted)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(2);
    m_label = new QLabel(name, this);
    m_label->setFont(Theme::themeCaption());
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Theme::themeTextTertiary());
    m_label->setPalette(pal);
    row->addWidget(m_label);
}

void PermissionIndicator::setGranted(bool granted)
{
    m_granted = granted;
    QWidget::update();
}

void PermissionIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_granted ? Theme::themeSuccess() : Theme::themeError());
    p.drawEllipse(QRectF(0, height() / 2.0 - 3, 6, 6));
}

const QStringList& DebugConsoleWindowView::categories()
{
    static const QStringList list{QStringLiteral("All"), QStringLiteral("Dictation"), QStringLiteral("Audio"),
                                  QStringLiteral("Permissions"), QStringLiteral("Hotkey"), QStringLiteral("Model"),
                                  QStringLiteral("App"), QStringLiteral("ReadAloud")};
    return list;
}

DebugConsoleWindowView::DebugConsoleWindowView(DebugConsole& console, PermissionProbe permissions, QWidget* parent)
    : QWidget(parent), m_console(console), m_permissions(std::move(permissions))
{
    setWindowTitle(QStringLiteral("Debug Console"));
    resize(700, 400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QWidget(this);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(12, 8, 12, 8);
    bar->addWidget(new QLabel(QStringLiteral("Filter"), toolbar));
    m_filter = new QComboBox(toolbar);
    m_filter->addItems(categories());
    m_filter->setFixedWidth(120);
    bar->addWidget(m_filter);
    bar->addStretch();
    m_autoScrollBox = new QCheckBox(QStringLiteral("Auto-scroll"), toolbar);
    m_autoScrollBox->setChecked(true);
    bar->addWidget(m_autoScrollBox);
    auto makeButton = [&](const QString& symbol, const QString& tip) {
        auto* b = new QToolButton(toolbar);
        b->setIcon(Icons::symbol(symbol, Theme::themeTextPrimary()));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(false);
        bar->addWidget(b);
        return b;
    };
    QToolButton* clear = makeButton(QStringLiteral("trash"), QStringLiteral("Clear logs"));
    QToolButton* copy = makeButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy all logs"));
    column->addWidget(toolbar);

    auto divider = [&] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet(QStringLiteral("color: %1").arg(Theme::themeBorder().name()));
        column->addWidget(line);
    };
    divider();
    m_text = new LogTextView(this);
    column->addWidget(m_text, 1);
    divider();

    auto* footer = new QWidget(this);
    auto* foot = new QHBoxLayout(footer);
    foot->setContentsMargins(12, 6, 12, 6);
    m_count = new QLabel(footer);
    m_count->setFont(Theme::themeCaption());
    QPalette pal = m_count->palette();
    pal.setColor(QPalette::WindowText, Theme::themeTextSecondary());
    m_count->setPalette(pal);
    foot->addWidget(m_count);
    foot->addStretch();
    const QStringList names{QStringLiteral("Mic"), QStringLiteral("Speech"), QStringLiteral("Accessibility")};
    for (int i = 0; i < 3; ++i) {
        m_indicators[size_t(i)] = new PermissionIndicator(names[i], false, footer);
        foot->addWidget(m_indicators[size_t(i)]);
        if (i < 2)
            foot->addSpacing(12);
    }
    column->addWidget(footer);

    connect(m_filter, &QComboBox::currentTextChanged, this, &DebugConsoleWindowView::setFilterCategory);
    connect(m_autoScrollBox, &QCheckBox::toggled, this, &DebugConsoleWindowView::setAutoScroll);
    connect(clear, &QToolButton::clicked, &m_console, &DebugConsole::clear);
    connect(copy, &QToolButton::clicked, this, &DebugConsoleWindowView::copyAllLogs);
    connect(&m_console, &DebugConsole::logsChanged, this, &DebugConsoleWindowView::rebuild);
    rebuild();
}

QList<DebugConsole::LogEntry> DebugConsoleWindowView::filteredLogs() const
{
    if (!m_filterCategory || *m_filterCategory == QLatin1String("All"))
        return m_console.logs();
    QList<DebugConsole::LogEntry> out;
    for (const auto& e : m_console.logs())
        if (e.category == *m_filterCategory)
            out.append(e);
    return out;
}

void DebugConsoleWindowView::setFilterCategory(const QString& category)
{
    if (category == QLatin1String("All"))
        m_filterCategory.reset();
    else
        m_filterCategory = category;
    if (m_filter->currentText() != (m_filterCategory ? *m_filterCategory : QStringLiteral("All"))) {
        QSignalBlocker block(m_filter);
        m_filter->setCurrentText(m_filterCategory.value_or(QStringLiteral("All")));
    }
    rebuild();
}

void DebugConsoleWindowView::setAutoScroll(bool on)
{
    m_autoScroll = on;
    if (m_autoScrollBox->isChecked() != on) {
        QSignalBlocker block(m_autoScrollBox);
        m_autoScrollBox->setChecked(on);
    }
    rebuild();
}

QString DebugConsoleWindowView::copyText() const
{
    QStringList lines;
    for (const auto& e : filteredLogs())
        lines << DebugConsole::formatTime(e.timestamp) + QStringLiteral(" [") + e.category + QStringLiteral("] ")
                + DebugConsole::rawValue(e.level) + QLatin1Char(' ') + e.message;
    return lines.join(QLatin1Char('\n'));
}

void DebugConsoleWindowView::copyAllLogs()
{
    QApplication::clipboard()->setText(copyText());
}

void DebugConsoleWindowView::rebuild()
{
    const auto entries = filteredLogs();
    m_lastUpdate = m_text->update(entries, m_autoScroll);
    m_count->setText(QStringLiteral("%1 entries").arg(entries.size()));
    refreshPermissions();
}

void DebugConsoleWindowView::refreshPermissions()
{
    const std::array<bool, 3> granted = m_permissions ? m_permissions() : std::array<bool, 3>{false, false, false};
    for (size_t i = 0; i < 3; ++i)
        m_indicators[i]->setGranted(granted[i]);
}

bool DebugConsoleWindowView::indicatorGranted(int index) const { return m_indicators.at(size_t(index))->isGranted(); }

#include "moc_DebugConsoleWindowView.cpp"
