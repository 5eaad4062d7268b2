#pragma once
// The Debug Console window: a category filter, auto-scroll, clear and copy, the log as one
// coloured line per entry, and a footer with the count and three permission indicators.
// The text is updated incrementally: appended while the log grows, trimmed at the top and
// appended once the ring is full, rebuilt only when the shown entries change otherwise.

#include "Base/DebugConsole.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

class QComboBox;
class QCheckBox;

/// The read-only log text with its incremental update rules.
class LogTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    enum class UpdateKind { none, append, trimAndAppend, rebuild };

    explicit LogTextView(QWidget* parent = nullptr);

    /// Shows `entries`, changing only what must change. Returns what it did.
    UpdateKind update(const QList<DebugConsole::LogEntry>& entries, bool autoScroll);
    static QString lineText(const DebugConsole::LogEntry& entry);
    static QColor color(DebugConsole::LogLevel level);
    /// Whether old[k...] equals the first count(old) - k ids of new.
    static bool suffixMatchesPrefix(const QList<QUuid>& old, qsizetype k, const QList<QUuid>& now);

    const QList<QUuid>& shownIds() const { return m_shownIds; }
    const QList<qsizetype>& lineLengths() const { return m_lineLengths; }
    bool isAtBottom() const;

private:
    void appendLines(const QList<DebugConsole::LogEntry>& entries, qsizetype from, QTextCursor& cursor);

    QList<QUuid> m_shownIds;
    QList<qsizetype> m_lineLengths;
};

class PermissionIndicator : public QWidget {
    Q_OBJECT
public:
    PermissionIndicator(const QString& name, bool isGranted, QWidget* parent = nullptr);
    void setGranted(bool granted);
    bool isGranted() const { return m_granted; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_label;
    bool m_granted;
};

class DebugConsoleWindowView : public QWidget {
    Q_OBJECT
public:
    /// The filter menu's categories, in order.
    static const QStringList& categories();

    /// `permissions` gives (microphone, speech recognition, accessibility) when the footer is
    /// built; without it the indicators show not granted.
    using PermissionProbe = std::function<std::array<bool, 3>()>;
    explicit DebugConsoleWindowView(DebugConsole& console = DebugConsole::shared(), PermissionProbe permissions = {}, QWidget* parent = nullptr);

    QList<DebugConsole::LogEntry> filteredLogs() const;
    std::optional<QString> filterCategory() const { return m_filterCategory; }
    void setFilterCategory(const QString& category); ///< "All" clears the filter
    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool on);
    /// The filtered entries as text: "time [Category] symbol message" per line.
    QString copyText() const;
    void copyAllLogs();

    LogTextView* textView() const { return m_text; }
    QString countText() const { return m_count->text(); }
    LogTextView::UpdateKind lastUpdate() const { return m_lastUpdate; }
    /// Reads the permissions again (they changed).
    void refreshPermissions();
    bool indicatorGranted(int index) const;

private:
    void rebuild();

    DebugConsole& m_console;
    PermissionProbe m_permissions;
    std::optional<QString> m_filterCategory;
    bool m_autoScroll = true;
    QComboBox* m_filter;
    QCheckBox* m_autoScrollBox;
    LogTextView* m_text;
    QLabel* m_count;
    std::array<PermissionIndicator*, 3> m_indicators{};
    LogTextView::UpdateKind m_lastUpdate = LogTextView::UpdateKind::none;
};
