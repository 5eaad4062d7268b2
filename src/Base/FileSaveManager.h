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

    /// Raises the save notice of the screens that show one (with `lastSavedURL`).
    bool showSaveSuccess() const { return m_showSaveSuccess; }
    void setShowSaveSuccess(bool show);
    /// A file saved for the user: `lastSavedURL` becomes `path` and the save notice shows for
    /// 5 seconds (a later announcement starts the 5 seconds again).
    void announceSaved(const QString& path);
    static constexpr int saveNoticeMs = 5000;

signals:
    void lastSavedURLChanged();
    void showSaveSuccessChanged();

private:
    QString m_base;
    std::function<QDateTime()> m_now;
    std::optional<QString> m_lastSaved;
    bool m_showSaveSuccess = false;
    quint64 m_noticeGeneration = 0;
};
