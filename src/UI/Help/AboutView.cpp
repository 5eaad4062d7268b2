#include "UI/Help/AboutView.h"

#include "Base/Theme.h"
#include "UI/Help/HelpWidgets.h"
#include "UI/Help/OpenSourceCredits.h"
#include "UI/Help/ReportIssueView.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

EditionLook EditionLook::of(AppEdition edition)
{
    switch (edition) {
    case AppEdition::appStore: return {QStringLiteral("Quorvel"), QStringLiteral("App Store"), QStringLiteral("MAS"), QColor(0x0A, 0x84, 0xFF), false};
    case AppEdition::test: return {QStringLiteral("Quorvel Test"), QStringLiteral("Test Channel"), QStringLiteral("TEST"), QColor(0xFF, 0x9F, 0x0A), true};
    case AppEdition::direct: break;
    }
    // Built for this system from source or its packages: no disk image, no store, no badge.
    return {QStringLiteral("Quorvel"), QStringLiteral("Linux"), QString(), QColor(0x30, 0xD1, 0x58), false};
}

QString AboutView::versionLine(const BuildInfo& info, AppEdition edition)
{
    return QStringLiteral("Version %1 (%2) \u2022 %3").arg(info.shortVersion(), info.build(), EditionLook::of(edition).displayName);
}

AboutView::AboutView(IssueSubmissionService& issues, BuildInfo info, AppEdition edition, Updates updates, QWidget* parent)
    : QDialog(parent), m_issues(issues), m_updates(std::move(updates))
{
    setWindowTitle(QStringLiteral("About Quorvel"));
    setFixedSize(450, 650);
    HelpWidgets::useThemeBackground(this);
    const EditionLook look = EditionLook::of(edition);

    // The content scrolls when the fonts make it taller than the window; Close stays in view.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 24);
    outer->setSpacing(12);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 8);
    column->setSpacing(16);

    auto* symbol = HelpWidgets::label(QStringLiteral("◉"), Theme::font(40, QFont::Normal), Color::accent());
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addStretch(1);
    m_product = HelpWidgets::label(look.productName, Theme::font(28, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary());
    m_product->setWordWrap(false);
    nameRow->addWidget(m_product);
    m_badge = HelpWidgets::label(look.badge, Theme::font(10, QFont::Bold, Theme::FontDesign::Monospaced), Qt::white);
    m_badge->setWordWrap(false);
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; padding: 2px 6px; }").arg(look.badgeColour.name()));
    nameRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_badge->setVisible(!look.badge.isEmpty());
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    m_version = HelpWidgets::label(versionLine(info, edition), Theme::font(12, QFont::Medium), Theme::themeTextSecondary());
    m_version->setAlignment(Qt::AlignCenter);
    column->addWidget(m_version);

    if (look.showsTestNotice) {
        m_testNotice = new QWidget;
        m_testNotice->setObjectName(QStringLiteral("testNotice"));
        m_testNotice->setStyleSheet(QStringLiteral("#testNotice { background: rgba(255,159,10,31); border: 1px solid rgba(255,159,10,102); border-radius: 8px; }"));
        auto* row = new QHBoxLayout(m_testNotice);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(HelpWidgets::label(QStringLiteral("⚗"), Theme::font(18, QFont::Normal), look.badgeColour));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(HelpWidgets::label(QStringLiteral("Test channel build"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary()));
        texts->addWidget(HelpWidgets::label(QStringLiteral("Bleeding-edge features. Please report anything broken."), Theme::font(12, QFont::Medium), Theme::themeTextSecondary()));
        row->addLayout(texts, 1);
        column->addWidget(m_testNotice);
    }

    auto* description = HelpWidgets::label(QStringLiteral("Your private, local-first voice assistant.\nAll processing stays on your computer, except issue reports you choose to send."),
                                           Theme::font(14, QFont::Normal), Theme::themeTextSecondary());
    description->setAlignment(Qt::AlignCenter);
    // Wrapped: on one line the sentence is wider than the window.
    description->setWordWrap(true);
    column->addWidget(description);
    column->addWidget(HelpWidgets::divider());

    m_actions = new QWidget;
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(4);
    column->addWidget(m_actions);
    const struct {
        const char* symbol;
        const char* title;
        QUrl url;
    } links[] = {
        {"🌐", "Website", info.websitePage()},
        {"✋", "Privacy Policy", info.websitePage(QStringLiteral("/privacy"))},
        {"✉", "Support", info.supportMailURL()},
        {"🕘", "Changelog", info.websitePage(QStringLiteral("/mac-app/changelog"))},
    };
    for (const auto& link : links) {
        if (!link.url.isValid())
            continue; // an address the build does not set has no row
        QPushButton* button = addRow(QString::fromUtf8(link.symbol), QString::fromUtf8(link.title), QStringLiteral("↗"));
        const QUrl url = link.url;
        connect(button, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        m_links << button;
    }
    m_updateButton = addRow(QStringLiteral("⟳"), QStringLiteral("Check for Updates"), {});
    m_updateStatus = HelpWidgets::label({}, Theme::themeCaption(), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6));
    m_updateStatus->setWordWrap(false);
    m_updateButton->layout()->addWidget(m_updateStatus);
    connect(m_updateButton, &QPushButton::clicked, this, [this] {
        if (m_updates.checkForUpdates)
            m_updates.checkForUpdates();
        refreshUpdateRow();
    });
    refreshUpdateRow();
    m_reportButton = addRow(QStringLiteral("💬"), QStringLiteral("Report an Issue"), QStringLiteral("›"));
    connect(m_reportButton, &QPushButton::clicked, this, [this] {
        if (!m_reportSheet) {
            m_reportSheet = new ReportIssueView(m_issues, this);
            m_reportSheet->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_reportSheet->open();
    });

    column->addWidget(HelpWidgets::divider());
    auto* credits = new CreditsSection;
    connect(credits, &CreditsSection::licencesRequested, this, [this] {
        if (!m_licenses) {
            m_licenses = new LicensesWindow(this);
            m_licenses->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_licenses->show();
        m_licenses->raise();
    });
    column->addWidget(credits);
    column->addStretch(1);
    QScrollArea* scroll = HelpWidgets::scrollArea(content);
    outer->addWidget(scroll, 1);
    if (!info.copyright.trimmed().isEmpty()) {
        auto* copyright = HelpWidgets::label(info.copyright, Theme::font(11, QFont::Normal), HelpWidgets::faded(Theme::themeTextSecondary(), 0.6));
        copyright->setAlignment(Qt::AlignCenter);
        outer->addWidget(copyright);
    }
    auto* close = new StyledButton(QStringLiteral("Close"), SecondaryButtonStyle{});
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignCenter);
}

QPushButton* AboutView::addRow(const QString& symbol, const QString& title, const QString& trailing)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 4, 0, 4);
    auto* icon = HelpWidgets::label(symbol, Theme::font(13, QFont::Normal), Theme::themeTextSecondary());
    icon->setFixedWidth(24);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto* text = HelpWidgets::label(title, Theme::font(13, QFont::Normal), Theme::themeTextSecondary());
    text->setWordWrap(false);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    row->addStretch(1);
    if (!trailing.isEmpty()) {
        auto* tail = HelpWidgets::label(trailing, Theme::themeCaption(), Theme::themeTextSecondary());
        tail->setWordWrap(false);
        tail->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(tail);
    }
    button->setMinimumHeight(row->sizeHint().height());
    m_actions->layout()->addWidget(button);
    return button;
}

QPushButton* AboutView::linkButton(const QString& title) const
{
    for (QPushButton* button : m_links)
        if (button->accessibleName() == title)
            return button;
    return nullptr;
}

QString AboutView::updatesUnavailableReason()
{
    return QStringLiteral("Updates come with your system's packages: this version cannot check for them itself.");
}

QString AboutView::updatesUnavailableStatus()
{
    return QStringLiteral("Via system packages");
}

void AboutView::refreshUpdateRow()
{
    if (!m_updates.canCheck || !m_updates.canCheck()) {
        // No updater: nothing to press, and the row says where updates come from.
        m_updateButton->setEnabled(false);
        m_updateButton->setToolTip(updatesUnavailableReason());
        m_updateButton->setAccessibleDescription(updatesUnavailableReason());
        m_updateStatus->setText(updatesUnavailableStatus());
        return;
    }
    m_updateButton->setToolTip({});
    m_updateButton->setAccessibleDescription({});
    const bool checking = m_updates.isChecking && m_updates.isChecking();
    m_updateButton->setEnabled(!checking);
    if (checking)
        m_updateStatus->setText(QStringLiteral("Checking…"));
    else if (m_updates.lastCheckDescription)
        m_updateStatus->setText(m_updates.lastCheckDescription());
    else
        m_updateStatus->setText(QStringLiteral("Never"));
}

#include "moc_AboutView.cpp"
