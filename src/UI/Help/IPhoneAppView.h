#pragma once
// The companion phone app: the full page, the dismissible sidebar card and the Storage tab's
// section, with QR codes of the build's smart link. Every link comes from `IPhoneAppLink::url`,
// marked with the screen that offered it. A build without a smart link says so in place of the
// code and the button.

#include <QGroupBox>
#include <QImage>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class SettingsStore;

namespace IPhoneAppLink {
inline constexpr const char* kPageCardPlacement = "iphone_tab";
inline constexpr const char* kStoragePlacement = "settings_storage";
/// `base` with the query "pid=mac_app&c=<placement>"; invalid when `base` is empty or not an
/// https link.
QUrl url(const QString& base, const QString& placement);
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

class IPhoneAppView : public QWidget {
    Q_OBJECT
public:
    struct Feature {
        QString symbol;
        QString title;
        QString body;
    };
    static QList<Feature> features();

    explicit IPhoneAppView(const QString& smartLink, QWidget* parent = nullptr);
    QUrl link() const { return m_link; }
    IPhoneAppQRCode* qrCode() const { return m_qr; }
    QPushButton* openButton() const { return m_open; }

private:
    QUrl m_link;
    IPhoneAppQRCode* m_qr = nullptr;
    QPushButton* m_open = nullptr;
};

class IPhoneAppSidebarCard : public QWidget {
    Q_OBJECT
public:
    IPhoneAppSidebarCard(SettingsStore& settings, std::function<void()> onLearnMore, QWidget* parent = nullptr);
    QPushButton* cardButton() const { return m_card; }
    QPushButton* closeButton() const { return m_close; }
    bool isDismissed() const;
    /// A dismissed card never shows, whoever asks.
    void setVisible(bool visible) override;

private:
    SettingsStore& m_settings;
    QPushButton* m_card = nullptr;
    QPushButton* m_close = nullptr;
};

class IPhoneAppStorageSection : public QGroupBox {
    Q_OBJECT
public:
    explicit IPhoneAppStorageSection(const QString& smartLink, QWidget* parent = nullptr);
    QUrl link() const { return m_link; }
    IPhoneAppQRCode* qrCode() const { return m_qr; }

private:
    QUrl m_link;
    IPhoneAppQRCode* m_qr = nullptr;
};
