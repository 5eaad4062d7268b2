#include "DocumentFixtures.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <zip.h>

QString DocumentFixtures::write(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QString DocumentFixtures::zip(const QString& folder, const QString& name, const QList<QPair<QString, QByteArray>>& entries, bool stored)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return path;
    QList<QByteArray> keep; // the sources read the buffers at close
    for (const auto& [entry, bytes] : entries) {
        keep.append(bytes);
        zip_source_t* source = zip_source_buffer(archive, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (stored && index >= 0)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    zip_close(archive);
    return path;
}

QString DocumentFixtures::docxParagraph(const QString& text, int halfPoints, bool bold)
{
    QString props;
    if (bold)
        props += QStringLiteral("<w:b/>");
    if (halfPoints > 0)
        props += QStringLiteral("<w:sz w:val=\"%1\"/>").arg(halfPoints);
    return QStringLiteral("<w:p><w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r></w:p>")
        .arg(props.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + props + QStringLiteral("</w:rPr>"), text.toHtmlEscaped());
}

QString DocumentFixtures::docx(const QString& folder, const QString& name, const QString& bodyXml, const QString& stylesXml)
{
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    QList<QPair<QString, QByteArray>> entries{
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + ns + "><w:body>" + bodyXml.toUtf8() + "</w:body></w:document>"},
    };
    if (!stylesXml.isEmpty())
        entries.append({"word/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " + ns + ">" + stylesXml.toUtf8() + "</w:styles>"});
    return zip(folder, name, entries);
}

QString DocumentFixtures::epub(const QString& folder, const QString& name, const QString& opfPath, const QString& opf,
                               const QList<QPair<QString, QByteArray>>& chapters, bool stored)
{
    QList<QPair<QString, QByteArray>> entries{
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
         "<rootfile full-path=\"" + opfPath.toUtf8() + "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
        {opfPath, opf.toUtf8()},
    };
    entries.append(chapters);
    return zip(folder, name, entries, stored);
}

QString DocumentFixtures::pdfWithPages(const QString& folder, const QString& name, const QList<QStringList>& pages, const QString& title)
{
    const QString path = folder + QLatin1Char('/') + name;
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        int y = 40;
        for (const QString& line : pages[p]) {
            if (!line.isEmpty())
                painter.drawText(40, y, line);
            y += line.isEmpty() ? 30 : 16;
        }
    }
    painter.end();
    return path;
}

QString DocumentFixtures::handPdf(const QString& folder, const QString& name, const QStringList& lines, const QList<QPair<QString, QString>>& info)
{
    QByteArray content = "BT /F1 12 Tf 14 TL 72 720 Td\n";
    for (const QString& line : lines) {
        QByteArray escaped = line.toLatin1();
        escaped.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
        content += "(" + escaped + ") Tj T*\n";
    }
    content += "ET\n";
    QByteArray infoDict = "<<";
    for (const auto& [key, value] : info)
        infoDict += " /" + key.toLatin1() + " " + value.toLatin1();
    infoDict += " >>";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        infoDict,
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return write(folder, name, pdf);
}
