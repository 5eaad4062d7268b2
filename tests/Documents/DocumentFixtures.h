#pragma once
// Small documents made by the tests: files with given bytes, ZIP archives (Word documents and
// EPUB books) and PDF files written by hand or with QPdfWriter.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace DocumentFixtures {
/// Writes `bytes` to `folder/name` and returns the path.
QString write(const QString& folder, const QString& name, const QByteArray& bytes);
/// A ZIP archive of the entries (name, bytes) in order; `stored` keeps them uncompressed.
QString zip(const QString& folder, const QString& name, const QList<QPair<QString, QByteArray>>& entries, bool stored = false);
/// A Word document whose body is `bodyXml` (w:p elements) with `stylesXml` (may be empty).
QString docx(const QString& folder, const QString& name, const QString& bodyXml, const QString& stylesXml = {});
/// A w:p with one run of `text` at `halfPoints` (0: none given), bold or not.
QString docxParagraph(const QString& text, int halfPoints = 0, bool bold = false);
/// An EPUB with the container pointing at `opfPath`, the package text and the chapters.
QString epub(const QString& folder, const QString& name, const QString& opfPath, const QString& opf,
             const QList<QPair<QString, QByteArray>>& chapters, bool stored = false);
/// A PDF made by QPdfWriter: one page per entry, each a list of lines; the title is set.
QString pdfWithPages(const QString& folder, const QString& name, const QList<QStringList>& pages, const QString& title);
/// A PDF written by hand: one page with the lines, and the given info entries (raw PDF values).
QString handPdf(const QString& folder, const QString& name, const QStringList& lines, const QList<QPair<QString, QString>>& info);
}
