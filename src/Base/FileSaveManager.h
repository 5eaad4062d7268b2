#pragma once
// Where the app saves files for the user: the folder "Quorvel" in the documents folder with its
// sub-folders "Subtitles", "Transcripts", "Audio" and "Voiceovers", and the default file names
// ("<base>_yyyy-MM-dd_HH-mm-ss.<extension>"). It offers the save dialog that opens in the folder
// of a kind of export with a proposed name and a filter for the extension's type, saves
// transcripts without asking (a second one within the same second gets a numbered name instead
// of replacing the first), and shows a file in the file manager. Files are written whole and are
// the user's alone (0600).

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DebugConsole;

class FileSaveManager : public QObject {
    Q_OBJECT
public:
    /// `baseDirectory`: default the documents folder + "/Quorvel"; `now`: local time source.
    explicit FileSaveManager(QString baseDirectory = QString(), std::function<QDateTime()> now = {}, QObject* parent = nullptr);
    static FileSaveManager& shared();

    /// The kind of an export picks the folder the save dialog opens in.
    enum class FileKind { subtitle, transcript, audio, voiceover };
    static QString folderName(FileKind kind);
    QString directory(FileKind kind) const { return subfolder(folderName(kind)); }
    /// Where a save dialog for this kind proposes `fileName`: in the kind's folder, made if it is
    /// missing, so what is saved there is where the Library looks. A "/" in the name (a title
    /// such as "Q1/Q2") becomes "-": the name stays one file in that folder.
    QString proposedPath(FileKind kind, QString fileName) const;

    QString baseDirectory() const { return m_base; }
    QString subfolder(const QString& name) const;

    /// What the save dialog is asked.
    struct SaveRequest {
        QString title;        ///< "Save File"
        QString folder;
        QString proposedName; ///< with its extension
        QString filter;       ///< "Plain text document (*.txt)"
    };
    /// Runs a save dialog: the chosen path, or none when cancelled. Default: a QFileDialog.
    using SavePanel = std::function<std::optional<QString>(const SaveRequest& request)>;
    void setSavePanel(SavePanel panel) { m_panel = std::move(panel); }
    /// The dialog filter for files with this extension (its MIME type's), plain text when the
    /// extension names no type.
    static QString filterFor(const QString& extension);

    /// Shows the save dialog in the kind's folder proposing "<name>.<extension>" and writes the
    /// text there; `done` gets the written file, or none when cancelled or the write failed
    /// (logged). Does not raise the save notice.
    void saveText(const QString& text, FileKind kind, const QString& proposedName, const QString& extension,
                  const std::function<void(std::optional<QString>)>& done);
    /// Writes a transcript into the Transcripts folder (or `folder`) under the default name for
    /// `source` without asking; the written file, or none. The outcome is logged to `console`
    /// (default the shared one).
    std::optional<QString> autoSaveTranscript(const QString& text, const std::optional<QString>& source = std::nullopt,
                                              const QString& folder = QString(), DebugConsole* console = nullptr);
    /// Opens the file manager on the file's folder with the file selected.
    static void revealInFinder(const QString& path);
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
    SavePanel m_panel;
    QString m_base;
    std::function<QDateTime()> m_now;
    std::optional<QString> m_lastSaved;
    bool m_showSaveSuccess = false;
    quint64 m_noticeGeneration = 0;
};
