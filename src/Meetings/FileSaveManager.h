#pragma once
// Where the app saves files for the user: the folder "Quorvel" in the documents folder with its
// sub-folders "Subtitles", "Transcripts", "Audio" and "Voiceovers", and the default file names
// ("<base>_yyyy-MM-dd_HH-mm-ss.<extension>"). The save panels of the meeting screens build on it.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class FileSaveManager : public QObject {
    Q_OBJECT
public:
    /// `baseDirectory`: default the documents folder + "/Quorvel"; `now`: local time source.
    explicit FileSaveManager(QString baseDirectory = QString(), std::function<QDateTime()> now = {}, QObject* parent = nullptr);
    static FileSaveManager& shared();

    QString baseDirectory() const { return m_base; }
    QString subfolder(const QString& name) const;
    /// base = the source's file name without extension, else `name`, else "file".
    QString defaultFileName(const std::optional<QString>& source, const QString& name, const QString& extension) const;

    const std::optional<QString>& lastSavedURL() const { return m_lastSaved; }
    void setLastSavedURL(const std::optional<QString>& path);

signals:
    void lastSavedURLChanged();

private:
    QString m_base;
    std::function<QDateTime()> m_now;
    std::optional<QString> m_lastSaved;
};
