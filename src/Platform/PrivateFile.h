#pragma once
// The one way the app writes a file that holds the user's content (settings, history, meetings,
// the journal, profiles, documents, transcripts, exports, tokens and keys): whole, and readable
// by the user only, whatever the process's umask.
//
// `write` puts the bytes into a temporary file beside the target, created with mode 0600 (or
// the owner-only mode asked for), flushes it to disk and renames it over the target, so a reader
// sees either the old file or the new one, never a part. The folder must exist (the stores make
// theirs with AppPaths, new levels 0700); its mode is left as it is. A run killed mid-write leaves only
// such a temporary file, named "<target>.<random>.quorvel-partial"; `removeLeftovers` clears
// them at the next launch.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <expected>
#include <memory>

namespace PrivateFile {

inline constexpr QFileDevice::Permissions ownerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions ownerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr const char* partialSuffix = ".quorvel-partial";

/// Writes `bytes` to `path` whole. `permissions` is masked to the owner's bits. The error text
/// names the file (not its folder) and the reason.
std::expected<void, QString> write(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = ownerReadWrite);

/// A file written whole as it is made, for content too long to hold in memory first (an audio
/// export): the bytes go into the temporary file beside the target as they come, the disk
/// starts writing them out while the rest is made, and `commit` flushes what is left and
/// renames the file over the target, as `write` does. A stream dropped before `commit` removes
/// its temporary file; the target keeps what it had.
class Stream {
public:
    static std::expected<Stream, QString> open(const QString& path, QFileDevice::Permissions permissions = ownerReadWrite);
    Stream(Stream&&) noexcept;
    Stream& operator=(Stream&&) noexcept;
    ~Stream();

    /// Appends the bytes; false once a write has failed (`commit` then says why).
    bool append(const char* bytes, qsizetype size);
    /// Replaces bytes already appended, from `offset` on (a header whose sizes are known last).
    bool overwrite(qint64 offset, const char* bytes, qsizetype size);
    /// The bytes appended so far.
    qint64 size() const;
    /// Makes the file the target, whole. The error text names the file and the reason.
    std::expected<void, QString> commit();

private:
    struct State;
    explicit Stream(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};

/// Creates `path` empty with mode 0600 when it does not exist, and makes it 0600 when it does:
/// for files that a library opens and writes itself (a database, an encoder's output).
std::expected<void, QString> prepare(const QString& path);

/// Removes the temporary files that a killed write left under `folder` (recursively); returns
/// how many.
int removeLeftovers(const QString& folder);

}
