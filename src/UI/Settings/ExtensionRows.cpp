#include "UI/Settings/ExtensionRows.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/ExtensionIcons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSampleVideoPage = QStringLiteral("https://www.youtube.com/watch?v=aqz-KE-bpKQ");

QProgressBar* busyIndicator(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(44, 8);
    return bar;
}

QPushButton* iconButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(Icons::symbol(symbol, Theme::themeTextPrimary()), QString(), parent);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(30, 24);
    return b;
}

QLabel* secondary(const QString& text, QWidget* parent, int points = 11)
{
    QLabel* l = ScreenWidgets::text(text, Theme::font(points, QFont::Normal), Theme::themeTextSecondary(), parent);
    return l;
}
}

namespace ExtensionRowText {

QString capabilityListText(const QStringList& capabilities)
{
    QStringList names;
    for (const QString& id : capabilities)
        names << ExtensionManifest::toolDisplayName(id).value_or(id);
    return names.join(QStringLiteral(", "));
}

QStringList voiceCommands(const Extension& ext)
{
    if (ext.id == QLatin1String("yt-dlp"))
        return {QStringLiteral("Download video from ") + kSampleVideoPage, QStringLiteral("Transcribe this YouTube video [paste URL]"),
                QStringLiteral("Get audio from this podcast link")};
    if (ext.id == QLatin1String("ffmpeg"))
        return {QStringLiteral("Convert this video to MP3"), QStringLiteral("Extract audio from movie.mp4"), QStringLiteral("Compress this video file")};
    if (ext.id == QLatin1String("imagemagick"))
        return {QStringLiteral("Resize image to 800 pixels wide"), QStringLiteral("Convert photo to PNG format"), QStringLiteral("Crop this image")};
    if (ext.id == QLatin1String("pandoc"))
        return {QStringLiteral("Convert document to PDF"), QStringLiteral("Turn this markdown into Word doc"), QStringLiteral("Export as HTML")};
    if (ext.id == QLatin1String("shortcuts"))
        return {QStringLiteral("Run shortcut named 'Morning Routine'"), QStringLiteral("Execute my backup shortcut")};
    QStringList phrases;
    for (const QString& capability : ext.capabilities.mid(0, 3))
        if (const auto name = ExtensionManifest::toolDisplayName(capability))
            phrases << QStringLiteral("Use %1 to %2").arg(ext.name, name->toLower());
    if (phrases.isEmpty())
        phrases << QStringLiteral("Use ") + ext.name;
    return phrases;
}

std::optional<QString> homepageLinkText(const std::optional<QString>& homepage)
{
    if (!homepage || homepage->isEmpty() || !QUrl(*homepage, QUrl::StrictMode).isValid())
        return std::nullopt;
    return QString(*homepage).remove(QStringLiteral("https://"));
}

std::expected<QUrl, QString> quickUseAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::unexpected(QStringLiteral("Enter a web address that starts with http:// or https://."));
    return url;
}

QString quickUseUnhandledMessage()
{
    return QStringLiteral("Nothing in Quorvel processes pasted addresses yet, so this address was not sent anywhere. "
                          "Ask for it by voice while dictating instead.");
}
}

HoverFrame::HoverFrame(QWidget* parent) : QFrame(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void HoverFrame::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void HoverFrame::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void HoverFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void HoverFrame::paintEvent(QPaintEvent* event)
{
    if (m_hovered) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(shape, ScreenWidgets::withAlpha(Theme::themeTextPrimary(), 0.06));
    }
    QFrame::paintEvent(event);
}

// ---- ExtensionRow ------------------------------------------------------------------------------

ExtensionRow::ExtensionRow(const Extension& ext, bool isUpdating, std::function<void()> onUpdate, std::function<void()> onUninstall,
                           SettingsStore& settings, QWidget* parent)
    : QFrame(parent), m_ext(ext), m_isUpdating(isUpdating), m_onUpdate(std::move(onUpdate)), m_onUninstall(std::move(onUninstall))
{
    ExtensionIcons::ensureResources();
    setObjectName(QStringLiteral("extensionRow:") + ext.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_header = new HoverFrame(this);
    m_header->setObjectName(QStringLiteral("header"));
    auto* line = new QHBoxLayout(m_header);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(10);
    const QColor accent = Color::accent(settings);
    line->addWidget(ExtensionIcons::tile(ExtensionIcons::extensionIconName(ext.id, ext.category), accent,
                                         ScreenWidgets::withAlpha(accent, 0.15), m_header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    QLabel* name = ScreenWidgets::text(ext.name, Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), m_header);
    name->setWordWrap(false);
    first->addWidget(name);
    if (ext.isEnabled)
        first->addWidget(ExtensionIcons::capsule(QStringLiteral("Active"), ScreenWidgets::green(), m_header));
    first->addWidget(new SafetyLevelBadge(ext.safetyLevel, m_header));
    first->addStretch();
    texts->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    QLabel* version = ScreenWidgets::text(versionText(ext.version), Theme::font(11, QFont::Normal), Theme::themeTextPrimary(), m_header);
    version->setWordWrap(false);
    second->addWidget(version);
    QLabel* caps = secondary(ExtensionRowText::capabilityListText(ext.capabilities), m_header);
    caps->setObjectName(QStringLiteral("capabilities"));
    second->addWidget(caps, 1);
    texts->addLayout(second);
    line->addLayout(texts, 1);
    m_chevron = ScreenWidgets::symbol(QStringLiteral("chevron.right"), Theme::themeTextSecondary(), 14, m_header);
    line->addWidget(m_chevron);
    m_progress = busyIndicator(m_header);
    line->addWidget(m_progress);
    m_update = iconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Update extension"), m_header);
    line->addWidget(m_update);
    m_uninstall = iconButton(QStringLiteral("trash"), QStringLiteral("Uninstall extension"), m_header);
    line->addWidget(m_uninstall);
    column->addWidget(m_header);
    connect(m_header, &HoverFrame::clicked, this, &ExtensionRow::toggleExpanded);
    connect(m_update, &QPushButton::clicked, this, [this] {
        if (m_onUpdate)
            m_onUpdate();
    });
    connect(m_uninstall, &QPushButton::clicked, this, [this] {
        if (m_confirm)
            return;
        m_confirm = new QMessageBox(QMessageBox::Warning, QStringLiteral("Uninstall %1?").arg(m_ext.name),
                                    QStringLiteral("This will remove the extension and its data. You can reinstall it later."),
                                    QMessageBox::NoButton, this);
        m_confirm->setObjectName(QStringLiteral("uninstallConfirmation"));
        QPushButton* uninstall = m_confirm->addButton(QStringLiteral("Uninstall"), QMessageBox::DestructiveRole);
        m_confirm->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        connect(m_confirm, &QMessageBox::finished, this, [this, uninstall] {
            const bool confirmed = m_confirm && m_confirm->clickedButton() == uninstall;
            if (m_confirm)
                m_confirm->deleteLater();
            m_confirm = nullptr;
            if (confirmed && m_onUninstall)
                m_onUninstall();
        });
        m_confirm->open();
    });
    setUpdating(isUpdating);

    buildDetails(settings);
}

void ExtensionRow::buildDetails(SettingsStore& settings)
{
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("details"));
    auto* column = new QVBoxLayout(m_details);
    column->setContentsMargins(44, 0, 4, 6);
    column->setSpacing(6);
    column->addWidget(ScreenWidgets::line(m_details));
    const QColor accent = Color::accent(settings);

    auto heading = [this, column](const QString& symbol, const QString& title) {
        auto* h = new QHBoxLayout;
        h->setSpacing(5);
        h->addWidget(ScreenWidgets::symbol(symbol, Theme::themeTextSecondary(), 12, m_details));
        QLabel* t = ScreenWidgets::text(title, Theme::font(11, QFont::Bold), Theme::themeTextSecondary(), m_details);
        t->setWordWrap(false);
        h->addWidget(t);
        h->addStretch();
        column->addLayout(h);
    };
    heading(QStringLiteral("mic"), QStringLiteral("Voice Commands"));
    column->addWidget(secondary(QStringLiteral("Say these while dictating to use this extension:"), m_details));
    for (const QString& phrase : ExtensionRowText::voiceCommands(m_ext)) {
        auto* chip = new Card(m_details, Theme::themeInputBackground(), QColor(), 6);
        chip->setObjectName(QStringLiteral("voiceCommand"));
        auto* c = new QHBoxLayout(chip);
        c->setContentsMargins(8, 4, 8, 4);
        c->setSpacing(6);
        c->addWidget(ScreenWidgets::symbol(QStringLiteral("quote.opening"), ScreenWidgets::withAlpha(accent, 0.6), 11, chip));
        QFont italic = Theme::font(12, QFont::Normal);
        italic.setItalic(true);
        QLabel* text = ScreenWidgets::text(phrase, italic, Theme::themeTextPrimary(), chip);
        text->setObjectName(QStringLiteral("phrase"));
        c->addWidget(text, 1);
        column->addWidget(chip);
    }

    if (m_ext.capabilities.contains(QStringLiteral("download-video")) || m_ext.capabilities.contains(QStringLiteral("download-url"))) {
        heading(QStringLiteral("link"), QStringLiteral("Quick Use"));
        column->addWidget(secondary(QStringLiteral("Paste a URL to process directly:"), m_details));
        auto* line = new QHBoxLayout;
        m_customURL = new QLineEdit(m_details);
        m_customURL->setObjectName(QStringLiteral("customURL"));
        m_customURL->setPlaceholderText(kSampleVideoPage);
        line->addWidget(m_customURL, 1);
        m_process = new QPushButton(Icons::symbol(QStringLiteral("arrow.right.circle.fill"), Theme::themeTextPrimary()), QStringLiteral("Process"),
                                    m_details);
        m_process->setEnabled(false);
        line->addWidget(m_process);
        column->addLayout(line);
        m_quickUseMessage = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), ScreenWidgets::orange(), m_details);
        m_quickUseMessage->setObjectName(QStringLiteral("quickUseMessage"));
        m_quickUseMessage->hide();
        column->addWidget(m_quickUseMessage);
        connect(m_customURL, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_process->setEnabled(!text.isEmpty());
            m_quickUseMessage->hide();
        });
        connect(m_process, &QPushButton::clicked, this, &ExtensionRow::process);
    }

    if (const auto text = ExtensionRowText::homepageLinkText(m_ext.homepageUrl)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        line->addWidget(ScreenWidgets::symbol(QStringLiteral("globe"), Theme::themeTextSecondary(), 12, m_details));
        auto* link = new QLabel(m_details);
        link->setObjectName(QStringLiteral("homepage"));
        link->setFont(Theme::font(11, QFont::Normal));
        link->setTextFormat(Qt::RichText);
        link->setText(QStringLiteral("<a href=\"%1\" style=\"color:%3\">%2</a>")
                          .arg(m_ext.homepageUrl->toHtmlEscaped(), text->toHtmlEscaped(), accent.name()));
        link->setOpenExternalLinks(true);
        line->addWidget(link);
        line->addStretch();
        column->addLayout(line);
    }
    m_details->hide();
    layout()->addWidget(m_details);
}

void ExtensionRow::process()
{
    // Nothing in the app takes a pasted address yet: the row says so and keeps the text, rather
    // than pretending to work on it.
    const QString text = m_customURL->text();
    if (text.isEmpty())
        return;
    const auto address = ExtensionRowText::quickUseAddress(text);
    m_quickUseMessage->setText(address ? ExtensionRowText::quickUseUnhandledMessage() : address.error());
    m_quickUseMessage->show();
}

void ExtensionRow::setUpdating(bool updating)
{
    m_isUpdating = updating;
    m_progress->setVisible(updating);
    m_update->setVisible(!updating);
    m_uninstall->setVisible(!updating);
}

QString ExtensionRow::versionText(const QString& version)
{
    if (!version.isEmpty() && version.front().isDigit())
        return QStringLiteral("v") + version;
    return version;
}

void ExtensionRow::toggleExpanded()
{
    m_isExpanded = !m_isExpanded;
    m_details->setVisible(m_isExpanded);
    m_chevron->setPixmap(Icons::symbol(m_isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::themeTextSecondary())
                             .pixmap(14, 14));
}

// ---- AvailableExtensionRow ---------------------------------------------------------------------

QString AvailableExtensionRow::sourceWord(const ExtensionManifest& catalog)
{
    if (catalog.license.contains(QStringLiteral("Built-in")))
        return QStringLiteral("Built-in");
    if (!catalog.systemTool.isEmpty() && catalog.downloadUrl.isEmpty())
        return QStringLiteral("System package");
    return QStringLiteral("Download");
}

AvailableExtensionRow::AvailableExtensionRow(const ExtensionManifest& catalog, bool isInstalling, std::function<void()> onInstall, QWidget* parent)
    : HoverFrame(parent), m_catalog(catalog)
{
    ExtensionIcons::ensureResources();
    setObjectName(QStringLiteral("availableRow:") + catalog.id);
    setCursor(Qt::ArrowCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(10);
    QLabel* icon = ExtensionIcons::tile(ExtensionIcons::extensionIconName(catalog.id, catalog.category), Theme::themeTextSecondary(),
                                        Theme::themeInputBackground(), this);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    QLabel* name = ScreenWidgets::text(catalog.name, Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), this);
    name->setWordWrap(false);
    first->addWidget(name);
    const QString source = sourceWord(catalog);
    first->addWidget(ExtensionIcons::capsule(source, source == QLatin1String("Built-in") ? ScreenWidgets::green() : Theme::themeInfo(), this));
    first->addStretch();
    texts->addLayout(first);
    QLabel* description = ScreenWidgets::text(catalog.description, Theme::font(11, QFont::Normal), Theme::themeTextPrimary(), this);
    description->setMaximumHeight(QFontMetrics(description->font()).lineSpacing() * 2 + 2);
    texts->addWidget(description);
    auto* third = new QHBoxLayout;
    third->setSpacing(6);
    // The capability list wraps so that the row never pushes the Install button out of view.
    QLabel* caps = secondary(ExtensionRowText::capabilityListText(catalog.capabilities), this);
    third->addWidget(caps, 1);
    third->addWidget(new SafetyLevelBadge(catalog.safetyLevel, this));
    QLabel* bullet = secondary(QStringLiteral("•"), this);
    bullet->setWordWrap(false);
    third->addWidget(bullet);
    third->addWidget(secondary(catalog.license, this), 1);
    texts->addLayout(third);
    line->addLayout(texts, 1);

    if (catalog.unavailableReason) {
        // Entries whose tool has no Linux form cannot be installed.
        QLabel* unavailable = secondary(QStringLiteral("Not available on Linux"), this);
        unavailable->setObjectName(QStringLiteral("unavailable"));
        unavailable->setWordWrap(false);
        unavailable->setToolTip(*catalog.unavailableReason);
        line->addWidget(unavailable);
        return;
    }
    m_progress = busyIndicator(this);
    line->addWidget(m_progress);
    m_install = new QPushButton(Icons::symbol(QStringLiteral("arrow.down.circle"), Theme::themeTextPrimary()), QStringLiteral("Install"), this);
    line->addWidget(m_install);
    setInstalling(isInstalling);
    connect(m_install, &QPushButton::clicked, this, [onInstall = std::move(onInstall)] {
        if (onInstall)
            onInstall();
    });
}

void AvailableExtensionRow::setInstalling(bool installing)
{
    if (!m_install)
        return;
    m_progress->setVisible(installing);
    m_install->setVisible(!installing);
}

// ---- SystemToolRow -----------------------------------------------------------------------------

QString SystemToolRow::iconFor(const QString& name)
{
    if (const auto entry = ExtensionManifest::find(name))
        return ExtensionIcons::extensionIconName(name, entry->category);
    return QStringLiteral("terminal");
}

SystemToolRow::SystemToolRow(const QString& name, const QString& path, const QStringList& capabilities, QWidget* parent)
    : HoverFrame(parent), m_name(name), m_path(path)
{
    ExtensionIcons::ensureResources();
    setObjectName(QStringLiteral("systemToolRow:") + name);
    setCursor(Qt::ArrowCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(10);
    const QColor green = ScreenWidgets::green();
    line->addWidget(ExtensionIcons::tile(iconFor(name), green, ScreenWidgets::withAlpha(green, 0.15), this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    QLabel* title = ScreenWidgets::text(name, Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), this);
    title->setWordWrap(false);
    first->addWidget(title);
    first->addWidget(ExtensionIcons::capsule(QStringLiteral("System"), green, this));
    first->addStretch();
    texts->addLayout(first);
    ElidedLabel* where = ScreenWidgets::elided(path, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), this);
    where->setObjectName(QStringLiteral("path"));
    texts->addWidget(where);
    QLabel* caps = secondary(ExtensionRowText::capabilityListText(capabilities), this);
    caps->setObjectName(QStringLiteral("capabilities"));
    texts->addWidget(caps);
    line->addLayout(texts, 1);
    line->addWidget(ScreenWidgets::symbol(QStringLiteral("checkmark.circle.fill"), green, 18, this));
}

#include "moc_ExtensionRows.cpp"
