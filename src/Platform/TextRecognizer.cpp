#include "Platform/TextRecognizer.h"

#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace TextRecognizer {

std::expected<QString, QString> recognizeText(const QImage& source)
{
    if (source.isNull())
        return std::unexpected(QStringLiteral("empty image"));
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return std::unexpected(QStringLiteral("the English recognition data is missing"));
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    if (api.Recognize(nullptr) != 0)
        return std::unexpected(QStringLiteral("recognition failed"));
    struct Line {
        int top;
        int order;
        QString text;
    };
    std::vector<Line> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        int order = 0;
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            const QString line = QString::fromUtf8(text.get()).simplified();
            if (line.isEmpty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            lines.push_back({top, order++, line});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.top < b.top; });
    QStringList out;
    for (const Line& l : lines)
        out << l.text;
    return out.join(QLatin1Char(' '));
}
}
