#pragma once
// Creating calendar events and reminders in the user's calendar app. Linux has no common
// scripting of calendar apps: each item is written as an iCalendar file (a VEVENT or a VTODO,
// text escaped as the format asks) into the app's private folder and handed to the desktop's
// default handler for calendar files with `gio open`, as an argument list (no shell). The
// default handler decides what to do with it; a missing handler is a failure. Main thread.

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class AppAutomationService : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool)>;
    /// Hands `target` (a file path or a URL) to the desktop's default handler.
    using Opener = std::function<void(const QString& target, Done done)>;

    explicit AppAutomationService(QString folder = {}, Opener opener = {}, QObject* parent = nullptr);
    static AppAutomationService& shared();

    void createCalendarEvent(const QString& title, const QDateTime& start, const QDateTime& end, const QString& description, Done done);
    void createReminder(const QString& title, const std::optional<QDateTime>& due, const QString& body, Done done);
    /// Opens any URL (a mailto: draft) with its default handler.
    void openURL(const QString& url, Done done);

    /// The iCalendar texts (CRLF lines, folded at 75 octets). `stamp` is the creation time.
    static QByteArray eventCalendar(const QString& uid, const QDateTime& stamp, const QString& title,
                                    const QDateTime& start, const QDateTime& end, const QString& description);
    static QByteArray reminderCalendar(const QString& uid, const QDateTime& stamp, const QString& title,
                                       const std::optional<QDateTime>& due, const QString& body);
    /// TEXT escaping: backslash, semicolon, comma, and every line break as "\n".
    static QString escapeText(const QString& text);
    /// `gio open target`, success when it exits 0.
    static void openWithGio(const QString& target, Done done);

private:
    void writeAndOpen(const QString& kind, const QByteArray& calendar, Done done);
    QString m_folder;
    Opener m_opener;
};
