#include "Documents/Parsing/DocumentParsers.h"

#include <QFileInfo>

std::unique_ptr<DocumentParser> DocumentParserFactory::parser(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("txt"))
        return std::make_unique<PlainTextParser>();
    if (extension == QLatin1String("rtf"))
        return std::make_unique<RTFParser>();
    if (extension == QLatin1String("md") || extension == QLatin1String("markdown"))
        return std::make_unique<MarkdownParser>();
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return std::make_unique<HTMLParser>();
    if (extension == QLatin1String("pdf"))
        return std::make_unique<PDFParser>();
    if (extension == QLatin1String("docx"))
        return std::make_unique<DOCXParser>();
    if (extension == QLatin1String("epub"))
        return std::make_unique<EPUBParser>();
    return nullptr;
}

QStringList DocumentParserFactory::supportedMimeTypes()
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/rtf"), QStringLiteral("text/html"), QStringLiteral("application/pdf"),
            QStringLiteral("text/markdown"), QStringLiteral("text/markdown"),
            QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
            QStringLiteral("application/epub+zip")};
}

QStringList DocumentParserFactory::supportedNameFilters()
{
    return {QStringLiteral("Documents (*.txt *.rtf *.html *.htm *.pdf *.md *.markdown *.docx *.epub)"), QStringLiteral("Plain text (*.txt)"),
            QStringLiteral("Rich text (*.rtf)"), QStringLiteral("Web pages (*.html *.htm)"), QStringLiteral("PDF (*.pdf)"),
            QStringLiteral("Markdown (*.md *.markdown)"), QStringLiteral("Word documents (*.docx)"), QStringLiteral("EPUB books (*.epub)")};
}
