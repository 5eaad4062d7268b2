#pragma once
// The desktop's light or dark preference, read from the settings portal
// (org.freedesktop.appearance "color-scheme": 1 dark, 2 light, 0 none) and followed while the
// app runs. Without a portal there is no preference. The portal is asked without waiting:
// until its answer is back the preference is none, and `changed` follows the answer.

#include <QDBusVariant>
#include <QObject>

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Preference { none, dark, light };
    /// The portal's number as a preference (anything unknown is none).
    static Preference fromPortalValue(uint value);

    explicit DesktopColorScheme(QObject* parent = nullptr);
    static DesktopColorScheme& shared();

    Preference preference() const { return m_preference; }
    /// Asks the portal again (the answer comes later).
    void refresh();

signals:
    void changed();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void set(Preference preference);
    Preference m_preference = Preference::none;
    quint64 m_reads = 0; ///< reads asked and changes heard: only the latest one's answer counts
};
