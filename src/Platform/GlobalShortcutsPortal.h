#pragma once
// The desktop's global shortcuts through the GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts), where the desktop has it (KDE Plasma 5.27 and later,
// GNOME 48 and later). One session holds the app's shortcuts for its life; the desktop binds them
// (Plasma follows an older draft of the portal: the shortcuts go in CreateSession's "shortcuts"
// option, and the user changes their keys in System Settings → Shortcuts) and reports each press
// (Activated) and release (Deactivated). A held key's repeated Activated signals are one press.
// Keys the user gives the shortcuts afterwards come in ShortcutsChanged.
//
// Everything is asynchronous on the main thread: no call here waits for the portal.

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

class GlobalShortcutsPortal : public QObject {
    Q_OBJECT
public:
    struct Shortcut {
        QString id;
        QString description;
        /// The keys asked for, in the portal's trigger form ("CTRL+ALT+D"); empty: the user picks them.
        QString preferredTrigger;
    };

    explicit GlobalShortcutsPortal(QObject* parent = nullptr);
    ~GlobalShortcutsPortal() override;

    /// Asks the portal for a session holding `shortcuts`; `opened` or `failed` follows.
    void open(const QList<Shortcut>& shortcuts);
    bool isOpen() const { return !m_session.isEmpty(); }
    /// The keys the desktop holds for each shortcut, as it describes them, once open (may be
    /// empty where it does not say).
    QHash<QString, QString> triggers() const { return m_triggers; }

    /// Whether the user holds the keys of one of this app's shortcuts now, as the desktop said
    /// (between its Activated and Deactivated); readable from any thread. Keys sent meanwhile
    /// would join the held ones.
    static bool anyHeld();

    /// The portal's trigger form of one of our bindings (key code and modifier flags), or empty
    /// where the desktop can't bind it: modifiers alone, or a key without a name.
    static QString triggerFor(quint16 keyCode, quint64 modifiers);

signals:
    void opened();
    void failed(const QString& reason);
    /// The shortcut went down (its repeats while held are not signalled again).
    void pressed(const QString& id);
    void released(const QString& id);
    /// Every Activated the desktop sends for this session, repeats of a held key too (diagnostics).
    void activatedSignals();
    /// The desktop gave the shortcuts other keys (the user changed them in its settings):
    /// `triggers()` has the new ones.
    void triggersChanged();

private slots:
    void onCreated(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
    void onShortcutsChanged(const QDBusMessage& message);

private:
    /// Reads the portal's a(sa{sv}) list of shortcuts into `m_triggers`.
    void readTriggers(const QVariant& shortcuts);
    QString m_requestPath;
    QString m_session;
    QSet<QString> m_held;
    QHash<QString, QString> m_triggers;
};
