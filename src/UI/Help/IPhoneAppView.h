#pragma once
// The companion phone app: the full page, the dismissible sidebar card and the Storage tab's
// section, with QR codes of the build's smart link. Every link comes from `IPhoneAppLink::url`,
// marked with the screen that offered it. A build without a smart link shows no code and no
// button, and says plainly that no store link is set.

#include "UI/Kit/PhoneAppSection.h"

#include <QImage>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class SettingsStore;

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

