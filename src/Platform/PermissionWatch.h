#pragma once
// Tells when what the permission probes read may have changed, without asking again and again:
//   the sound server  a source added or removed, another default source, the server gone (its
//                     connection ended) or back (its socket made again in its runtime folder);
//   accessibility     the accessibility bus started or stopped on the session bus, or its
//                     IsEnabled switch turned.
// Each is a notification of the system's own (a subscription of the sound server, an inotify
// watch of a folder, D-Bus signals), so nothing here wakes while nothing changes. A burst of
// changes gives one `changed`, on the watch's thread. The connection to the sound server is made
// off the calling thread (a server that does not answer can take seconds).

#include <QObject>
#include <memory>

class QFileSystemWatcher;

class PermissionWatch : public QObject {
    Q_OBJECT
public:
    explicit PermissionWatch(QObject* parent = nullptr);
    ~PermissionWatch() override;

    /// Whether a subscription to the sound server is in place (else its folder is watched for it).
    bool followsSoundServer() const { return m_soundFollowed; }
    /// The folder watched for the sound server's socket.
    static QString soundServerFolder();

signals:
    void changed();
    /// The sound server's subscription was made or lost (`followsSoundServer` changed).
    void soundServerFollowChanged();

private slots:
    void accessibilityStatusChanged();

private:
    struct SoundLink;
    void notify();
    void connectSoundServer();
    void soundServerFound();
    void soundServerLost();

    std::shared_ptr<SoundLink> m_sound;
    QFileSystemWatcher* m_folder = nullptr;
    bool m_soundFollowed = false;
    bool m_connecting = false;
    bool m_notifyQueued = false;
};
