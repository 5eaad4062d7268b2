#pragma once
// Read-only access to the entries of a ZIP archive (libzip): exact-path lookup and extraction
// into memory with CRC-32 checking. Every extraction is capped, so a small hostile archive that
// unpacks to gigabytes fails at once instead of filling the memory.

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

struct zip;

class ZipArchive {
public:
    /// The largest entry that is extracted (64 MiB).
    static constexpr qint64 kEntryLimit = 64LL * 1024 * 1024;

    static std::expected<ZipArchive, QString> open(const QString& path);
    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&&) = delete;
    ~ZipArchive();

    /// The index of the entry with exactly this path.
    std::optional<qint64> locate(const QString& path) const;
    /// The entry's bytes, read in blocks of 16384; an error text on a damaged entry (CRC, data)
    /// or one larger than `limit`.
    std::expected<QByteArray, QString> extract(qint64 index, qint64 limit = kEntryLimit) const;
    std::expected<QByteArray, QString> extract(const QString& path, qint64 limit = kEntryLimit) const;

private:
    explicit ZipArchive(zip* archive) : m_archive(archive) {}
    zip* m_archive = nullptr;
};
