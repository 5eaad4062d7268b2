#pragma once
// Opens the app's windows by identifier ("debug-console", "assistant", "work-journal") or by
// identifier and value ("canvas" and "canvas-classic" with a note's transcription id). A window
// that is open already is raised instead of created again.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(const QString& value)>;

    static WindowRegistry& shared();

    /// Declares how the window of `identifier` is made. `title` is the window title.
    void registerWindow(const QString& identifier, const QString& title, Factory factory);
    bool isRegistered(const QString& identifier) const { return m_factories.contains(identifier); }

    /// Opens (or raises) the window. Returns it, or nullptr for an unknown identifier.
    QWidget* open(const QString& identifier, const QString& value = QString());
    /// The open window for identifier and value, if any.
    QWidget* window(const QString& identifier, const QString& value = QString()) const;
    int openCount(const QString& identifier) const;

signals:
    void windowOpened(const QString& identifier, const QString& value);

private:
    struct Kind {
        QString title;
        Factory factory;
    };
    QHash<QString, Kind> m_factories;
    QHash<QString, QPointer<QWidget>> m_open; ///< key: identifier + '\n' + value
};
