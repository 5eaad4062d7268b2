#pragma once
// A flashcard deck as an Anki package (".apkg"): an uncompressed ZIP archive of an SQLite
// collection in the legacy schema (collection version 11, one note type "Basic" with the fields
// Front and Back, one deck named after the note) and an empty media index. Only the two sides
// of the cards are exported, as new cards without tags.
//
// Everything is written inside the app's own cache folder (readable by the user only): a fresh
// work folder for the collection, then the package beside it, named after the deck, which
// replaces an earlier package of the same name. The ZIP writer, its CRC-32 and the SHA-1 of the
// note checksum are this file's own.

#include "Study/Records/TranscriptionFlashcards.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <expected>
#include <functional>

class AnkiPackageBuilder {
public:
    struct BuilderError {
        enum class Kind { sqliteOpenFailed, sqliteExecFailed, writeFailed, fileFailed };
        Kind kind = Kind::writeFailed;
        int code = 0;    ///< sqliteOpenFailed: the result code
        QString message; ///< sqliteExecFailed, writeFailed; fileFailed: the file system's reason
        QString description() const;
    };

    struct Options {
        /// Where the work folder and the package go; empty: `defaultFolder()`.
        QString folder;
        /// Seconds since 1970; empty: the shared clock.
        std::function<qint64()> nowSeconds;
    };

    static constexpr qint64 modelId = 1607392319000;
    static constexpr qint64 deckId = 1607392320000;
    /// The longest file-name stem a package gets, in characters.
    static constexpr qsizetype maxStemLength = 120;

    /// The package of `cards` (in order) as a deck named `deckName`; its path.
    static std::expected<QString, BuilderError> build(const QString& deckName, const QList<TranscriptionFlashcards::Flashcard>& cards,
                                                      const Options& options = {});
    /// `<cache folder>/Anki`.
    static QString defaultFolder();

    // ---- the pieces ----
    /// Letters, marks, digits, spaces, "-" and "_" kept, anything else "-", spaces trimmed.
    static QString safeFileName(const QString& deckName);
    static std::expected<void, BuilderError> writeCollection(const QString& databasePath, const QString& deckName,
                                                             const QList<TranscriptionFlashcards::Flashcard>& cards, qint64 nowSeconds);
    static QString modelsJSON(qint64 nowSeconds);
    static QString decksJSON(const QString& deckName, qint64 nowSeconds);
    /// The deck name as the text of a JSON string (quotes, backslashes and control characters escaped).
    static QString escapedDeckName(const QString& deckName);
    /// "&", "<", ">" as entities and line feeds as "<br>".
    static QString htmlEscaped(const QString& text);
    /// The first four bytes of the SHA-1 of the text's UTF-8, big-endian.
    static qint64 fieldChecksum(const QString& text);
    static QByteArray sha1(const QByteArray& data);
    static quint32 crc32(const QByteArray& data);
    /// The stored ZIP archive of the members (name, contents), in order.
    static std::expected<QByteArray, BuilderError> zipArchive(const QList<std::pair<QString, QByteArray>>& members);
};
