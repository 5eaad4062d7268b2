#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingPieces.h"

#include "System/PermissionInfo.h"

using namespace Onboarding;
using namespace OnboardingPieces;
namespace W = ScreenWidgets;

// ---- permissions ------------------------------------------------------------------------------

QWidget* OnboardingView::buildPermissions()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    // What the desktop really gave: where it asks for the keys (GNOME), they count too.
    const bool allGranted = m_permissions.microphone && m_permissions.accessibility && m_permissions.typing.value_or(true);
    auto* icon = W::symbol(allGranted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("lock.shield"), allGranted ? W::green() : Color::accent(), 48, host);
    page.content->addWidget(icon, 0, Qt::AlignHCenter);
    page.content->addWidget(heading(allGranted ? QStringLiteral("Permissions Granted!") : QStringLiteral("We need a few permissions"), 28, host));
    page.content->addWidget(body(allGranted ? QStringLiteral("All required permissions are enabled") : QStringLiteral("These permissions enable Quorvel's core features"), host));
    page.content->addWidget(permissionCard(QStringLiteral("mic.fill"), QStringLiteral("Microphone"), QStringLiteral("Required for dictation and transcription"),
                                           m_permissions.microphone, m_services.requestMicrophone, {}, host));
    page.content->addWidget(permissionCard(QStringLiteral("accessibility"), QStringLiteral("Accessibility"),
                                           PermissionInfo(PermissionType::accessibility).shortDescription, m_permissions.accessibility,
                                           m_services.requestAccessibility, m_services.resetAccessibility ? m_services.resetAccessibility : std::function<void()>([] {}), host));
    if (m_permissions.typing)
        page.content->addWidget(permissionCard(QStringLiteral("keyboard"), QStringLiteral("Typing into Apps"),
                                               *m_permissions.typing ? QStringLiteral("Allowed: dictation can be typed into any app")
                                                                     : QStringLiteral("Not allowed: Continue asks the desktop again"),
                                               *m_permissions.typing, m_services.requestTyping, {}, host));
    page.content->addWidget(permissionCard(QStringLiteral("waveform"), QStringLiteral("Speech Recognition"),
                                           QStringLiteral("Required for on-device voice transcription"), m_permissions.speechRecognition,
                                           [this] { refreshPermissions(); }, {}, host));
    auto* privacy = new Card(host);
    auto* pcol = new QVBoxLayout(privacy);
    pcol->setContentsMargins(16, 16, 16, 16);
    auto* prow = new QHBoxLayout;
    prow->addStretch();
    prow->addWidget(W::symbol(QStringLiteral("lock.fill"), W::green(), 12, privacy));
    prow->addWidget(W::text(QStringLiteral("100% Local & Private"), Theme::font(12, QFont::Medium), Theme::themeTextPrimary(), privacy));
    prow->addStretch();
    pcol->addLayout(prow);
    pcol->addWidget(body(QStringLiteral("All data stays on your computer. We never send\nyour voice or text to any server."), privacy, 11));
    page.content->addWidget(privacy);
    page.content->addStretch();
    page.footer->addWidget(downloadStatus(page.widget));
    page.footer->addWidget(primaryButton(allGranted ? QStringLiteral("Continue") : QStringLiteral("Continue Anyway"), QStringLiteral("arrow.right"),
                                         [this] { advance(Step::hotkey); }, page.widget),
                           0, Qt::AlignHCenter);
    if (!allGranted) {
        auto* warning = centred(W::text(QStringLiteral("Some features may not work without all permissions"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), page.widget));
        warning->setObjectName(QStringLiteral("permissionWarning"));
        page.footer->addWidget(warning);
    }
    return page.widget;
}
