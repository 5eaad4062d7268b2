#include "UI/Kit/PhoneAppSection.h"

#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <qrencode.h>

namespace IPhoneAppLink {

QUrl url(const QString& base, const QString& placement)
{
    QUrl link(base.trimmed(), QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty())
        return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pid"), QStringLiteral("mac_app"));
    query.addQueryItem(QStringLiteral("c"), placement);
    link.setQuery(query);
    link.setFragment({});
    return link;
}

QString noStoreLinkText()
{
    return QStringLiteral("No store link is set in this build, so there is no code to scan and no store page to open.");
}

}

QImage IPhoneAppQRCode::qrImage(const QUrl& url)
{
    if (!url.isValid())
        return {};
    const QByteArray text = url.toString(QUrl::FullyEncoded).toUtf8();
    QRcode* code = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.constData()), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    constexpr int scale = 10;
    constexpr int border = 4; // the quiet zone readers need around the code
    const int modules = code->width;
    QImage image((modules + 2 * border) * scale, (modules + 2 * border) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                for (int dy = 0; dy < scale; ++dy) {
                    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine((y + border) * scale + dy));
                    std::fill(line + (x + border) * scale, line + (x + border + 1) * scale, qRgb(0, 0, 0));
                }
    QRcode_free(code);
    return image;
}

IPhoneAppQRCode::IPhoneAppQRCode(const QUrl& url, int size, QWidget* parent) : QWidget(parent), m_image(qrImage(url)), m_size(size)
{
    setFixedSize(size + 16, size + 16);
    setAccessibleName(QStringLiteral("QR code for Quorvel on the App Store"));
}

void IPhoneAppQRCode::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(clip, Qt::white);
    const QRect inner(8, 8, m_size, m_size);
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(inner, m_image);
        return;
    }
    painter.setPen(ScreenWidgets::withAlpha(QColor(0x60, 0x60, 0x60), 0.6));
    painter.setFont(Theme::font(11, QFont::Medium));
    painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("No store link in this build"));
}

IPhoneAppStorageSection::IPhoneAppStorageSection(const QString& smartLink, QWidget* parent)
    : QWidget(parent), m_link(IPhoneAppLink::url(smartLink, QLatin1String(IPhoneAppLink::kStoragePlacement)))
{
    setObjectName(QStringLiteral("phoneAppSection"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(16);
    m_qr = new IPhoneAppQRCode(m_link, 88);
    row->addWidget(m_qr, 0, Qt::AlignTop);
    m_qr->setVisible(m_link.isValid());
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(ScreenWidgets::text(QStringLiteral("Record on your iPhone"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary()));
    column->addWidget(ScreenWidgets::text(QStringLiteral("The phone app keeps its own notes, dictionary and settings; on Linux nothing passes between it and this "
                                                        "computer.")
                                             + (m_link.isValid() ? QStringLiteral(" Scan the code with your phone's camera to get the app.") : QString()),
                                         Theme::font(11, QFont::Normal), Theme::themeTextSecondary()));
    if (m_link.isValid()) {
        auto* open = new QPushButton(QStringLiteral("Open in App Store"));
        const QUrl link = m_link;
        connect(open, &QPushButton::clicked, this, [link] { QDesktopServices::openUrl(link); });
        column->addWidget(open, 0, Qt::AlignLeft);
    } else {
        QLabel* none = ScreenWidgets::text(IPhoneAppLink::noStoreLinkText(), Theme::font(11, QFont::Medium), Theme::themeTextSecondary());
        none->setObjectName(QStringLiteral("noStoreLink"));
        column->addWidget(none);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
}

#include "moc_PhoneAppSection.cpp"
