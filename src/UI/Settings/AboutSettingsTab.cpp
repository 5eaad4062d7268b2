#include "UI/Settings/AboutSettingsTab.h"

#include "Base/Theme.h"
#include "UI/Kit/BuildInfo.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/FeedbackSettingsTab.h"

#include <QApplication>
#include <QIcon>

QString AboutSettingsPlaceholder::credits()
{
    // The runtimes this build links, in the four lines of the credits.
    return QStringLiteral("Speech-to-Text: Parakeet V3, whisper.cpp\nAI: llama.cpp (local GGUF models)\nDiarization: ONNX Runtime (Pyannote)\n"
                          "TTS: Kokoro, Orpheus, Marvis, espeak-ng");
}

AboutSettingsPlaceholder::AboutSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("About"), parent)
{
    const BuildInfo info = BuildInfo::current();
    QVBoxLayout* header = section(QString());
    auto* icon = new QLabel(header->parentWidget());
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon::fromTheme(QStringLiteral("audio-input-microphone"));
    icon->setPixmap(appIcon.pixmap(80, 80));
    icon->setAlignment(Qt::AlignCenter);
    header->addWidget(icon);
    QLabel* name = ScreenWidgets::text(QStringLiteral("Quorvel"), Theme::font(20, QFont::Bold), Theme::themeTextPrimary(), header->parentWidget());
    name->setAlignment(Qt::AlignCenter);
    header->addWidget(name);
    QLabel* subtitle = ScreenWidgets::text(QStringLiteral("On-device voice and writing assistant"), Theme::font(12, QFont::Normal),
                                           Theme::themeTextSecondary(), header->parentWidget());
    subtitle->setAlignment(Qt::AlignCenter);
    header->addWidget(subtitle);

    QVBoxLayout* version = section(QStringLiteral("Version"));
    valueRow(version, QStringLiteral("Version"), FeedbackSettingsPlaceholder::appVersion(info));
    valueRow(version, QStringLiteral("Build"), info.buildNumber.isEmpty() ? QStringLiteral("1") : info.buildNumber);

    QVBoxLayout* about = section(QStringLiteral("About"));
    caption(about, QStringLiteral("Quorvel is a powerful on-device speech-to-text app with AI-powered summaries, speaker diarization, and "
                                  "sync of your dictionary, snippets and profile between your computers through a shared file."));
    linkRow(about, QString(), QStringLiteral("Website"), info.websitePage(), context.openURL);
    linkRow(about, QString(), QStringLiteral("Privacy Policy"), info.websitePage(QStringLiteral("/privacy")), context.openURL);

    QVBoxLayout* creditsSection = section(QStringLiteral("Credits"));
    caption(creditsSection, credits())->setObjectName(QStringLiteral("credits"));
    finish();
}

#include "moc_AboutSettingsTab.cpp"
