#pragma once
// Checks the structure of a safetensors file (size, header length, JSON header, tensor
// offsets) before a model loader opens it, so an empty, cut-off or damaged download is found
// instead of being loaded. Reads only the size and the header; never logs or deletes.

#include <QString>
#include <expected>

class SafetensorsValidator {
public:
    struct ValidationError {
        enum class Kind { tooSmall, badHeaderLength, truncated, headerNotJSON, noTensors, unreadable };
        Kind kind;
        quint64 expected = 0; ///< header length (badHeaderLength) or needed size (truncated)
        qint64 actual = 0;    ///< the file's size
        QString detail;       ///< the file system's message (unreadable)
        QString description() const;
    };

    static std::expected<void, ValidationError> validate(const QString& path);
};
