#pragma once
// The companion phone app's link and QR code, and the Storage tab's "Quorvel on iPhone" section
// that shows them; the Help screens' phone page uses them too. Every link comes from
// `IPhoneAppLink::url`, marked with the screen that offered it. Without a smart link in the build
// there is no code and no button, and the section says plainly that no store link is set.

#include <QImage>
#include <QUrl>
#include <QWidget>

namespace IPhoneAppLink {
inline constexpr const char* kPageCardPlacement = "iphone_tab";
inline constexpr const char* kStoragePlacement = "settings_storage";
/// `base` with the query "pid=mac_app&c=<placement>"; invalid when `base` is empty or not an
/// https link.
QUrl url(const QString& base, const QString& placement);
/// What the page and the Storage section say in place of the code when the build sets no link.
QString noStoreLinkText();
}

class IPhoneAppQRCode : public QWidget {
    Q_OBJECT
public:
    /// The QR code of `url` (correction level M), each module 10 by 10 pixels, with a white
    /// border of four modules; null when no code can be made.
    static QImage qrImage(const QUrl& url);

    IPhoneAppQRCode(const QUrl& url, int size, QWidget* parent = nullptr);
    const QImage& image() const { return m_image; }
    QSize sizeHint() const override { return QSize(m_size + 16, m_size + 16); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_size;
};

/// The content of the Storage tab's "Quorvel on iPhone" section (the tab gives it its header).
class IPhoneAppStorageSection : public QWidget {
    Q_OBJECT
public:
    explicit IPhoneAppStorageSection(const QString& smartLink, QWidget* parent = nullptr);
    QUrl link() const { return m_link; }
    IPhoneAppQRCode* qrCode() const { return m_qr; }

private:
    QUrl m_link;
    IPhoneAppQRCode* m_qr = nullptr;
};
