#include "Documents/Parsing/ZipArchive.h"

#include <QFile>
#include <zip.h>

std::expected<ZipArchive, QString> ZipArchive::open(const QString& path)
{
    int error = 0;
    zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return std::unexpected(text);
    }
    return ZipArchive(archive);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept : m_archive(other.m_archive) { other.m_archive = nullptr; }

ZipArchive::~ZipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
}

std::optional<qint64> ZipArchive::locate(const QString& path) const
{
    const zip_int64_t index = zip_name_locate(m_archive, path.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        return std::nullopt;
    return qint64(index);
}

std::expected<QByteArray, QString> ZipArchive::extract(qint64 index, qint64 limit) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && qint64(stat.size) > limit)
        return std::unexpected(QStringLiteral("Archive entry is too large (%1 bytes)").arg(qint64(stat.size)));
    zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file)
        return std::unexpected(QString::fromUtf8(zip_strerror(m_archive)));
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            const QString text = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            return std::unexpected(text);
        }
        if (n == 0)
            break;
        if (data.size() + n > limit) {
            zip_fclose(file);
            return std::unexpected(QStringLiteral("Archive entry is too large"));
        }
        data.append(buffer, qsizetype(n));
    }
    zip_fclose(file);
    return data;
}

std::expected<QByteArray, QString> ZipArchive::extract(const QString& path, qint64 limit) const
{
    const auto index = locate(path);
    if (!index)
        return std::unexpected(QStringLiteral("No entry %1").arg(path));
    return extract(*index, limit);
}
