#pragma once
// Text recognition of an image with Tesseract (English): the recognized lines ordered from the
// top of the image down and joined by single spaces. Safe to call from any thread; each call
// uses its own engine.

#include <QImage>
#include <QString>
#include <expected>

namespace TextRecognizer {
std::expected<QString, QString> recognizeText(const QImage& image);
}
