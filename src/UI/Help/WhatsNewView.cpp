#include "UI/Help/WhatsNewView.h"

#include "Base/Theme.h"
#include "UI/Help/HelpWidgets.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

QList<WhatsNewView::Section> WhatsNewView::releaseNotes(const QString& currentVersion)
{
    return {
        {currentVersion, QStringLiteral("January 2026"), true,
         {{QStringLiteral("🧠"), QStringLiteral("Agent Mode"),
           QStringLiteral("AI-powered dictation that understands commands like \"summarize this\", \"translate to Spanish\" and \"make it professional\".")},
          {QStringLiteral("📝"), QStringLiteral("Notes"), QStringLiteral("Create, dictate, and organize notes. Sync with the phone app is not available on Linux.")},
          {QStringLiteral("💬"), QStringLiteral("Live Subtitles"), QStringLiteral("Real-time subtitles of whatever your computer plays: meetings, videos and podcasts.")},
          {QStringLiteral("⚡"), QStringLiteral("Faster Dictation"), QStringLiteral("Direct mode now transcribes in under 500ms with Parakeet TDT.")}}},
        {QStringLiteral("1.0"), QStringLiteral("December 2025"), false,
         {{QStringLiteral("🎙"), QStringLiteral("Local Dictation"), QStringLiteral("Privacy-first voice-to-text that runs entirely on your computer.")},
          {QStringLiteral("🔊"), QStringLiteral("Neural TTS"), QStringLiteral("Natural-sounding text-to-speech with Kokoro voices.")},
          {QStringLiteral("🛡"), QStringLiteral("100% Private"),
           QStringLiteral("No data leaves your computer, except issue reports you choose to send. No cloud, no subscriptions, no tracking.")}}},
    };
}

QStringList WhatsNewView::roadmap()
{
    return {QStringLiteral("Document summarization"), QStringLiteral("Custom voice training")};
}

namespace {
QWidget* roundedBox(const QString& name, const QColor& colour, int radius)
{
    auto* box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: rgba(%2,%3,%4,%5); border-radius: %6px; }")
                           .arg(name).arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha()).arg(radius));
    return box;
}
}

WhatsNewView::WhatsNewView(BuildInfo info, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("What's New"));
    setFixedSize(520, 650);
    HelpWidgets::useThemeBackground(this);
    const QColor accent = Color::accent();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->setSpacing(16);
    auto* symbol = HelpWidgets::label(QStringLiteral("✦"), Theme::font(40, QFont::Normal), accent);
    symbol->setAlignment(Qt::AlignCenter);
    outer->addWidget(symbol);
    auto* title = HelpWidgets::label(QStringLiteral("What's New"), Theme::font(28, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary());
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);
    m_version = HelpWidgets::label(QStringLiteral("Version %1").arg(info.shortVersion()), Theme::font(12, QFont::Medium), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6));
    m_version->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_version);
    outer->addWidget(HelpWidgets::divider());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(12);
    for (const Section& section : releaseNotes(info.shortVersion())) {
        auto* header = new QHBoxLayout;
        header->addWidget(HelpWidgets::label(QStringLiteral("Version %1").arg(section.version), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary()), 0);
        if (section.isLatest) {
            QLabel* badge = HelpWidgets::label(QStringLiteral("NEW"), Theme::font(10, QFont::Bold), Qt::white);
            badge->setWordWrap(false);
            badge->setStyleSheet(QStringLiteral("QLabel { background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 %1, stop:1 %2); color: white; border-radius: 8px; padding: 2px 6px; }")
                                     .arg(accent.name(), Color::gradientShifted(accent).name()));
            header->addWidget(badge);
        }
        header->addStretch(1);
        header->addWidget(HelpWidgets::label(section.date, Theme::font(12, QFont::Medium), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6)));
        column->addSpacing(8);
        column->addLayout(header);
        for (const Feature& feature : section.features) {
            QWidget* item = roundedBox(QStringLiteral("feature"), HelpWidgets::faded(Theme::themeSurface(), 0.5), 8);
            auto* row = new QHBoxLayout(item);
            row->setContentsMargins(12, 12, 12, 12);
            row->setSpacing(16);
            QWidget* tile = roundedBox(QStringLiteral("tile"), HelpWidgets::faded(accent, 0.15), 8);
            tile->setFixedSize(32, 32);
            auto* tileLayout = new QHBoxLayout(tile);
            tileLayout->setContentsMargins(0, 0, 0, 0);
            QLabel* icon = HelpWidgets::label(feature.symbol, Theme::font(16, QFont::Normal), accent);
            icon->setAlignment(Qt::AlignCenter);
            tileLayout->addWidget(icon);
            row->addWidget(tile, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(HelpWidgets::label(feature.title, Theme::font(14, QFont::DemiBold), Theme::themeTextPrimary()));
            texts->addWidget(HelpWidgets::label(feature.description, Theme::font(12, QFont::Medium), Theme::themeTextSecondary()));
            row->addLayout(texts, 1);
            column->addWidget(item);
        }
    }
    column->addSpacing(12);
    QWidget* roadmapBox = roundedBox(QStringLiteral("roadmap"), HelpWidgets::faded(accent, 0.1), 12);
    auto* roadmapColumn = new QVBoxLayout(roadmapBox);
    roadmapColumn->setContentsMargins(16, 16, 16, 16);
    roadmapColumn->setSpacing(8);
    roadmapColumn->addWidget(HelpWidgets::label(QStringLiteral("Coming Soon"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), accent));
    for (const QString& text : roadmap())
        roadmapColumn->addWidget(HelpWidgets::label(QStringLiteral("○  ") + text, Theme::font(12, QFont::Medium), Theme::themeTextSecondary()));
    column->addWidget(roadmapBox);
    column->addStretch(1);
    QScrollArea* scroll = HelpWidgets::scrollArea(body);
    outer->addWidget(scroll, 1);
    outer->addWidget(HelpWidgets::divider());

    auto* buttons = new QHBoxLayout;
    const QUrl changelog = info.websitePage(QStringLiteral("/mac-app/changelog"));
    if (changelog.isValid()) {
        m_changelog = new StyledButton(QStringLiteral("View Full Changelog"), SecondaryButtonStyle{});
        connect(m_changelog, &QPushButton::clicked, this, [changelog] { QDesktopServices::openUrl(changelog); });
        buttons->addWidget(m_changelog);
    }
    buttons->addStretch(1);
    auto* gotIt = new StyledButton(QStringLiteral("Got It"), PrimaryButtonStyle{});
    connect(gotIt, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(gotIt);
    outer->addLayout(buttons);
}

#include "moc_WhatsNewView.cpp"
