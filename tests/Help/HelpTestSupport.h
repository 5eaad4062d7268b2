#pragma once
// Shared pieces of the help screens' tests: a device token stand-in, a service pointed at a
// loopback report server, and the screenshot check.

#include "ReportTestServer.h"

#include "Platform/SettingsStore.h"
#include "UI/Help/DeviceCheckService.h"
#include "UI/Help/IssueSubmissionService.h"

#include <QImage>
#include <QWidget>

class FakeAttestation : public DeviceAttestation {
public:
    bool supported = true;
    std::optional<QByteArray> token = QByteArray("device-token");
    std::optional<QString> error;
    int requests = 0;
    bool isSupported() const override { return supported; }
    void generateToken(Handler handler) override
    {
        ++requests;
        handler(token, error);
    }
};

struct ReportService {
    SettingsStore settings;
    FakeAttestation attestation;
    ReportTestServer server;
    IssueSubmissionService service{settings, attestation};
    ReportService();
};

namespace HelpShots {
/// Shows `widget`, grabs it, saves it as build/screenshots/<name>.png and returns the picture.
QImage take(QWidget& widget, const QString& name);
/// Share of pixels within 24 of `colour` in each channel.
double share(const QImage& image, const QColor& colour);
/// Number of distinct colours (capped at 1000).
int distinctColours(const QImage& image);
}
