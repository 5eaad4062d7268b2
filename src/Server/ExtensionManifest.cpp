#include "Server/ExtensionManifest.h"

#include <QJsonArray>

namespace {

// Checks that the wrapped tool is still there; run as /bin/bash FILE <executable>.
const char* kSystemToolUpdateScript =
    "#!/bin/bash\n"
    "# The tool comes from the system's packages: an update is the package manager's work.\n"
    "set -eu\n"
    "test -x \"$1\"\n";

ExtensionManifest entry(const char* id, const char* name, const char* description, ExtensionCategory category,
                        ExtensionSafetyLevel safety, QStringList capabilities, const char* tool, const char* package,
                        const char* homepage)
{
    ExtensionManifest m;
    m.id = QString::fromLatin1(id);
    m.name = QString::fromLatin1(name);
    m.description = QString::fromUtf8(description);
    m.version = QStringLiteral("system");
    m.license = QStringLiteral("See the Debian package");
    m.capabilities = std::move(capabilities);
    m.safetyLevel = safety;
    m.category = category;
    m.systemTool = QString::fromLatin1(tool);
    m.debianPackage = QString::fromLatin1(package);
    if (homepage && *homepage)
        m.homepageUrl = QString::fromLatin1(homepage);
    m.updateScript = QString::fromLatin1(kSystemToolUpdateScript);
    return m;
}

QList<ExtensionManifest> makeCatalog()
{
    using C = ExtensionCategory;
    using S = ExtensionSafetyLevel;
    QList<ExtensionManifest> media{
        entry("ffmpeg", "FFmpeg", "Convert, trim and compress audio and video.", C::mediaProcessing, S::safe,
              {"transcode", "extract-audio", "convert-audio", "trim-clips", "compress-video"}, "ffmpeg", "ffmpeg", "https://ffmpeg.org"),
        entry("yt-dlp", "yt-dlp", "Download videos and their audio from web pages.", C::mediaProcessing, S::medium,
              {"download-video", "extract-audio"}, "yt-dlp", "yt-dlp", "https://github.com/yt-dlp/yt-dlp"),
        entry("imagemagick", "ImageMagick", "Resize, convert, crop and watermark images.", C::mediaProcessing, S::safe,
              {"resize-image", "convert-image", "crop-image", "watermark-image"}, "convert", "imagemagick", "https://imagemagick.org"),
        entry("sips", "Image Processing", "Basic image processing (ImageMagick on Linux).", C::mediaProcessing, S::safe,
              {"native-image-process"}, "convert", "imagemagick", ""),
    };
    // The upstream single-file release; it may be downloaded only with a pin (none is built in).
    media[1].downloadUrl = QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download/yt-dlp");
    media[1].license = QStringLiteral("Unlicense");
    QList<ExtensionManifest> documents{
        entry("exiftool", "ExifTool", "Read, write and strip file metadata.", C::documentProcessing, S::safe,
              {"read-metadata", "write-metadata", "strip-exif"}, "exiftool", "libimage-exiftool-perl", "https://exiftool.org"),
        entry("ghostscript", "Ghostscript", "Compress and convert PDF files.", C::documentProcessing, S::safe, {"compress-pdf"}, "gs",
              "ghostscript", "https://www.ghostscript.com"),
        entry("qpdf", "QPDF", "Merge and split PDF files.", C::documentProcessing, S::safe, {"merge-pdf", "split-pdf"}, "qpdf", "qpdf",
              "https://qpdf.sourceforge.io"),
        entry("pandoc", "Pandoc", "Convert documents between formats.", C::documentProcessing, S::safe, {"convert-document", "epub-to-text"},
              "pandoc", "pandoc", "https://pandoc.org"),
        entry("ocrmypdf", "OCRmyPDF", "Add a text layer to scanned PDF files.", C::documentProcessing, S::safe, {"ocr-pdf", "ocr"}, "ocrmypdf",
              "ocrmypdf", "https://ocrmypdf.readthedocs.io"),
        entry("poppler", "Poppler", "Extract the text of PDF files.", C::documentProcessing, S::safe, {"pdf-to-text"}, "pdftotext",
              "poppler-utils", "https://poppler.freedesktop.org"),
    };
    QList<ExtensionManifest> files{
        entry("file", "File", "Identify the type of a file.", C::fileSystem, S::safe, {"identify-file"}, "file", "file", ""),
        entry("mdls", "File Metadata", "List a file's metadata (ExifTool on Linux).", C::fileSystem, S::safe, {"spotlight-metadata"},
              "exiftool", "libimage-exiftool-perl", ""),
        entry("diskutil", "Disks", "List disks and their use (lsblk on Linux).", C::fileSystem, S::safe, {"disk-usage"}, "lsblk",
              "util-linux", ""),
        entry("archive", "Archive", "Pack and unpack archives.", C::fileSystem, S::safe, {"archive-files"}, "tar", "tar", ""),
        entry("trash", "Trash", "Move files to the trash instead of deleting them.", C::fileSystem, S::safe, {"safe-delete"}, "gio",
              "libglib2.0-bin", ""),
    };
    QList<ExtensionManifest> productivity{
        entry("shortcuts", "Shortcuts", "Run the user's shortcuts.", C::productivity, S::medium, {"run-shortcuts"}, "", "", ""),
        entry("open", "Open", "Open files and links with their default apps.", C::productivity, S::safe, {"open-files"}, "xdg-open",
              "xdg-utils", ""),
        entry("say", "Speech", "Speak text aloud (espeak-ng on Linux).", C::productivity, S::safe, {"text-to-speech"}, "espeak-ng",
              "espeak-ng", ""),
        entry("clipboard", "Clipboard", "Read and write the clipboard.", C::productivity, S::safe, {"clipboard"}, "xclip", "xclip", ""),
    };
    productivity[0].unavailableReason = QStringLiteral("Shortcuts are not available on Linux.");
    productivity[0].updateScript.clear();
    QList<ExtensionManifest> advanced{
        entry("curl", "curl", "Download files from addresses.", C::advanced, S::advanced, {"download-url"}, "curl", "curl", "https://curl.se"),
    };
    return media + documents + files + productivity + advanced;
}

QJsonValue optionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }
std::optional<QString> readOptional(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

QString rawValue(ExtensionCategory category)
{
    switch (category) {
    case ExtensionCategory::mediaProcessing: return QStringLiteral("media");
    case ExtensionCategory::documentProcessing: return QStringLiteral("document");
    case ExtensionCategory::fileSystem: return QStringLiteral("filesystem");
    case ExtensionCategory::productivity: return QStringLiteral("productivity");
    case ExtensionCategory::advanced: return QStringLiteral("advanced");
    }
    return {};
}

std::optional<ExtensionCategory> extensionCategoryFromRaw(const QString& raw)
{
    for (auto c : {ExtensionCategory::mediaProcessing, ExtensionCategory::documentProcessing, ExtensionCategory::fileSystem,
                   ExtensionCategory::productivity, ExtensionCategory::advanced})
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

QString rawValue(ExtensionSafetyLevel level)
{
    switch (level) {
    case ExtensionSafetyLevel::safe: return QStringLiteral("safe");
    case ExtensionSafetyLevel::medium: return QStringLiteral("medium");
    case ExtensionSafetyLevel::advanced: return QStringLiteral("advanced");
    }
    return {};
}

std::optional<ExtensionSafetyLevel> extensionSafetyLevelFromRaw(const QString& raw)
{
    for (auto l : {ExtensionSafetyLevel::safe, ExtensionSafetyLevel::medium, ExtensionSafetyLevel::advanced})
        if (rawValue(l) == raw)
            return l;
    return std::nullopt;
}

const QList<ExtensionManifest>& ExtensionManifest::builtInCatalog()
{
    static const QList<ExtensionManifest> catalog = makeCatalog();
    return catalog;
}

QList<ExtensionManifest> ExtensionManifest::entries(ExtensionCategory category)
{
    QList<ExtensionManifest> out;
    for (const ExtensionManifest& m : builtInCatalog())
        if (m.category == category)
            out << m;
    return out;
}

std::optional<ExtensionManifest> ExtensionManifest::find(const QString& id)
{
    for (const ExtensionManifest& m : builtInCatalog())
        if (m.id == id)
            return m;
    return std::nullopt;
}

std::optional<QString> ExtensionManifest::toolDisplayName(const QString& capability)
{
    static const QHash<QString, QString> names{
        {"download-video", "Download Video"}, {"extract-audio", "Extract Audio"},   {"transcode", "Transcode Video"},
        {"convert-audio", "Convert Audio"},   {"trim-clips", "Trim Clips"},         {"compress-video", "Compress Video"},
        {"convert-formats", "Convert Formats"}, {"resize-image", "Resize Image"},   {"convert-image", "Convert Image"},
        {"crop-image", "Crop Image"},         {"watermark-image", "Watermark Image"}, {"read-metadata", "Read Metadata"},
        {"write-metadata", "Write Metadata"}, {"strip-exif", "Strip EXIF"},         {"pdf-to-text", "PDF to Text"},
        {"ocr", "Image OCR"},                 {"epub-to-text", "EPUB to Text"},     {"merge-pdf", "Merge PDF"},
        {"split-pdf", "Split PDF"},           {"compress-pdf", "Compress PDF"},     {"convert-document", "Convert Document"},
        {"ocr-pdf", "OCR PDF"},               {"identify-file", "Identify File"},   {"spotlight-metadata", "Spotlight Metadata"},
        {"disk-usage", "Disk Usage"},         {"native-image-process", "Native Image Process"}, {"run-shortcuts", "Run Shortcuts"},
        {"open-files", "Open Files"},         {"text-to-speech", "Text to Speech"}, {"clipboard", "Clipboard"},
        {"download-url", "Download URL"},     {"archive-files", "Archive Files"},   {"safe-delete", "Safe Delete"},
    };
    const auto it = names.constFind(capability);
    return it == names.cend() ? std::nullopt : std::optional<QString>(*it);
}

QJsonObject ExtensionManifest::toJson() const
{
    QJsonObject o{{"id", id},
                  {"name", name},
                  {"description", description},
                  {"version", version},
                  {"license", license},
                  {"capabilities", QJsonArray::fromStringList(capabilities)},
                  {"safetyLevel", rawValue(safetyLevel)},
                  {"category", rawValue(category)}};
    for (auto [key, value] : {std::pair{"licenseUrl", &licenseUrl}, std::pair{"updateUrl", &updateUrl}, std::pair{"homepageUrl", &homepageUrl}})
        if (*value)
            o.insert(QLatin1String(key), optionalText(*value));
    if (!systemTool.isEmpty())
        o.insert("systemTool", systemTool);
    if (!debianPackage.isEmpty())
        o.insert("debianPackage", debianPackage);
    return o;
}

std::expected<ExtensionManifest, QString> ExtensionManifest::fromJson(const QJsonObject& o)
{
    ExtensionManifest m;
    for (auto [key, field] : {std::pair{"id", &m.id}, std::pair{"name", &m.name}, std::pair{"version", &m.version}}) {
        if (!o.value(QLatin1String(key)).isString() || o.value(QLatin1String(key)).toString().isEmpty())
            return std::unexpected(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        *field = o.value(QLatin1String(key)).toString();
    }
    m.description = o.value("description").toString();
    m.license = o.value("license").toString();
    m.licenseUrl = readOptional(o, "licenseUrl");
    m.updateUrl = readOptional(o, "updateUrl");
    m.homepageUrl = readOptional(o, "homepageUrl");
    for (const QJsonValue& c : o.value("capabilities").toArray())
        if (c.isString())
            m.capabilities << c.toString();
    const auto safety = extensionSafetyLevelFromRaw(o.value("safetyLevel").toString());
    const auto category = extensionCategoryFromRaw(o.value("category").toString());
    if (!safety || !category)
        return std::unexpected(QStringLiteral("unknown safety level or category"));
    m.safetyLevel = *safety;
    m.category = *category;
    m.systemTool = o.value("systemTool").toString();
    m.debianPackage = o.value("debianPackage").toString();
    return m;
}

QJsonObject Extension::toJson() const
{
    QJsonObject o = ExtensionManifest::toJson();
    o.insert("isEnabled", isEnabled);
    o.insert("executable", executable);
    return o;
}

std::expected<Extension, QString> Extension::fromJson(const QJsonObject& o)
{
    auto manifest = ExtensionManifest::fromJson(o);
    if (!manifest)
        return std::unexpected(manifest.error());
    Extension e;
    static_cast<ExtensionManifest&>(e) = *manifest;
    e.isEnabled = o.value("isEnabled").toBool(true);
    e.executable = o.value("executable").toString();
    return e;
}
