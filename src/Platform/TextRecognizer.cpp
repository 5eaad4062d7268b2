#include "Platform/TextRecognizer.h"

#include <QStringList>
#include <algorithm>
#include <vector>

// Tesseract's C interface: the library is loaded when text is first read (cmake/LazyLibrary.cmake),
// and its C functions are what the loader's stubs stand for.
#include <tesseract/capi.h>

#include "Platform/LazyLibrary.h"

QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_tesseract);

namespace TextRecognizer {

std::expected<QString, QString> recognizeText(const QImage& source)
{
    if (source.isNull())
        return std::unexpected(QStringLiteral("empty image"));
    if (auto loaded = LazyLibrary::load(QUORVEL_LAZY_SONAME(quorvel_lazy_tesseract)); !loaded)
        return std::unexpected(loaded.error());
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    TessBaseAPI* api = TessBaseAPICreate();
    if (TessBaseAPIInit2(api, nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        TessBaseAPIDelete(api);
        return std::unexpected(QStringLiteral("the English recognition data is missing"));
    }
    TessBaseAPISetPageSegMode(api, tesseract::PSM_AUTO);
    TessBaseAPISetImage(api, image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    if (TessBaseAPIRecognize(api, nullptr) != 0) {
        TessBaseAPIEnd(api);
        TessBaseAPIDelete(api);
        return std::unexpected(QStringLiteral("recognition failed"));
    }
    struct Line {
        int top;
        int order;
        QString text;
    };
    std::vector<Line> lines;
    if (TessResultIterator* it = TessBaseAPIGetIterator(api)) {
        int order = 0;
        do {
            char* text = TessResultIteratorGetUTF8Text(it, tesseract::RIL_TEXTLINE);
            if (!text)
                continue;
            const QString line = QString::fromUtf8(text).simplified();
            TessDeleteText(text);
            if (line.isEmpty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            TessPageIteratorBoundingBox(TessResultIteratorGetPageIteratorConst(it), tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            lines.push_back({top, order++, line});
        } while (TessResultIteratorNext(it, tesseract::RIL_TEXTLINE));
        TessResultIteratorDelete(it);
    }
    TessBaseAPIEnd(api);
    TessBaseAPIDelete(api);
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.top < b.top; });
    QStringList out;
    for (const Line& l : lines)
        out << l.text;
    return out.join(QLatin1Char(' '));
}
}
