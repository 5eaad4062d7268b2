#include "UI/MainWindow/ExtensionRow.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/FlowLayout.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ExtensionsTab {

namespace {
const QHash<QString, QString>& symbolTable()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("ffmpeg"), QStringLiteral("waveform")},
        {QStringLiteral("yt-dlp"), QStringLiteral("play.rectangle.fill")},
        {QStringLiteral("imagemagick"), QStringLiteral("photo.fill")},
        {QStringLiteral("exiftool"), QStringLiteral("info.circle.fill")},
        {QStringLiteral("ghostscript"), QStringLiteral("doc.fill")},
        {QStringLiteral("qpdf"), QStringLiteral("doc.badge.gearshape.fill")},
        {QStringLiteral("pandoc"), QStringLiteral("doc.badge.arrow.up.fill")},
        {QStringLiteral("ocrmypdf"), QStringLiteral("text.magnifyingglass")},
        {QStringLiteral("poppler"), QStringLiteral("doc.text.fill")},
        {QStringLiteral("file"), QStringLiteral("questionmark.folder.fill")},
        {QStringLiteral("mdls"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("diskutil"), QStringLiteral("internaldrive.fill")},
        {QStringLiteral("sips"), QStringLiteral("photo.on.rectangle")},
        {QStringLiteral("shortcuts"), QStringLiteral("bolt.fill")},
        {QStringLiteral("open"), QStringLiteral("arrow.up.forward.app.fill")},
        {QStringLiteral("say"), QStringLiteral("speaker.wave.2.fill")},
        {QStringLiteral("clipboard"), QStringLiteral("doc.on.clipboard.fill")},
        {QStringLiteral("curl"), QStringLiteral("arrow.down.to.line")},
        {QStringLiteral("archive"), QStringLiteral("archivebox.fill")},
        {QStringLiteral("trash"), QStringLiteral("trash.fill")},
    };
    return table;
}
const QString kFallbackSymbol = QStringLiteral("puzzlepiece.extension.fill");

QLabel* text(const QString& value, const QFont& font, const QColor& color, QWidget* parent)
{
    return ScreenWidgets::text(value, font, color, parent);
}

QLabel* blockLabel(const QString& value, QWidget* parent)
{
    QLabel* l = text(value, Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), parent);
    l->setWordWrap(false);
    return l;
}

/// A capability chip: the label on a capsule of the control background.
class Chip : public QLabel {
public:
    Chip(const QString& value, QWidget* parent) : QLabel(value, parent)
    {
        setFont(Theme::font(11, QFont::Normal));
        setContentsMargins(12, 4, 12, 4);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, Theme::themeTextSecondary());
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // A shade apart from the card, which is the control background itself.
        p.fillPath(capsule, Theme::themeInputBackground());
        p.end();
        QLabel::paintEvent(event);
    }
};
}

// ---- the badge --------------------------------------------------------------------------------

SafetyLook SafetyLevelBadge::look(ExtensionSafetyLevel level)
{
    switch (level) {
    case ExtensionSafetyLevel::safe: return {QStringLiteral("Safe"), QStringLiteral("checkmark.shield.fill"), ScreenWidgets::green(), {}};
    case ExtensionSafetyLevel::medium:
        return {QStringLiteral("Medium"), QStringLiteral("exclamationmark.shield.fill"), ScreenWidgets::orange(),
                QStringLiteral("This extension may access the network or modify files in your designated folders.")};
    case ExtensionSafetyLevel::advanced:
        return {QStringLiteral("Advanced"), QStringLiteral("exclamationmark.triangle.fill"), ScreenWidgets::orange(),
                QStringLiteral("This extension requires careful configuration. Review permissions before use.")};
    }
    return {};
}

SafetyLevelBadge::SafetyLevelBadge(ExtensionSafetyLevel level, QWidget* parent) : QFrame(parent), m_level(level)
{
    setObjectName(QStringLiteral("safetyBadge"));
    const SafetyLook l = look(level);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 2, 5, 2);
    row->setSpacing(2);
    row->addWidget(ScreenWidgets::symbol(l.symbol, l.colour, 8, this));
    m_text = text(l.badgeText, Theme::font(9, QFont::Medium), l.colour, this);
    m_text->setWordWrap(false);
    row->addWidget(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SafetyLevelBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, ScreenWidgets::withAlpha(look(m_level).colour, 0.2));
}

// ---- the rules --------------------------------------------------------------------------------

QString ExtensionRow::iconName(const QString& id) { return symbolTable().value(id, kFallbackSymbol); }

QStringList ExtensionRow::allSymbols()
{
    QStringList out = symbolTable().values();
    out << kFallbackSymbol << QStringLiteral("checkmark.circle.fill") << QStringLiteral("chevron.up") << QStringLiteral("chevron.down")
        << QStringLiteral("arrow.up.right.square") << QStringLiteral("arrow.down.circle") << QStringLiteral("trash");
    for (auto level : {ExtensionSafetyLevel::safe, ExtensionSafetyLevel::medium, ExtensionSafetyLevel::advanced})
        out << SafetyLevelBadge::look(level).symbol;
    return out;
}

QString ExtensionRow::capabilityLabel(const QString& capability)
{
    QStringList words = QString(capability).replace(QLatin1Char('-'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

std::optional<QUrl> ExtensionRow::linkAddress(const std::optional<QString>& address)
{
    if (!address || address->isEmpty())
        return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    // Addresses come from manifest files on disk: only web pages open, never a local file,
    // a share or another program's scheme.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString ExtensionRow::versionText(const QString& version)
{
    return !version.isEmpty() && version.front().isDigit() ? QStringLiteral("v") + version : version;
}

// ---- the row ----------------------------------------------------------------------------------

ExtensionRow::ExtensionRow(const std::optional<Extension>& extensionData, const std::optional<ExtensionManifest>& manifestData, bool isInstalled,
                           bool isInstalling, Callbacks callbacks, bool isExpanded, QWidget* parent)
    : QFrame(parent), m_installed(isInstalled), m_installing(isInstalling), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("extensionRow"));
    setAttribute(Qt::WA_Hover);
    // The extension's own values where it has them, else the catalogue entry's.
    if (extensionData)
        m_shown = *extensionData;
    else if (manifestData)
        m_shown = *manifestData;
    auto address = [&](std::optional<QString> ExtensionManifest::*field) {
        if (extensionData && (*extensionData).*field)
            return (*extensionData).*field;
        return manifestData ? (*manifestData).*field : std::nullopt;
    };
    m_licenseUrl = address(&ExtensionManifest::licenseUrl);
    m_homepageUrl = address(&ExtensionManifest::homepageUrl);
    m_updateUrl = address(&ExtensionManifest::updateUrl);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(m_shown));
    m_details = buildDetails(m_shown);
    column->addWidget(m_details);
    setExpanded(isExpanded);
}

QWidget* ExtensionRow::buildHeader(const ExtensionManifest& shown)
{
    auto* header = new LayoutButton(this);
    m_header = header;
    header->setObjectName(QStringLiteral("extensionHeader"));
    header->setAccessibleName(shown.name);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton#extensionHeader { border: none; background: transparent; }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);

    const QColor accent = Color::accent();
    auto* tile = new Card(header, ScreenWidgets::withAlpha(accent, 0.15), QColor(), 8);
    tile->setFixedSize(36, 36);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(ScreenWidgets::symbol(iconName(shown.id), accent, 18, tile), 0, Qt::AlignCenter);
    row->addWidget(tile);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    QLabel* name = text(shown.name, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), header);
    name->setWordWrap(false);
    line->addWidget(name);
    QLabel* version = text(versionText(shown.version), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), header);
    version->setWordWrap(false);
    line->addWidget(version);
    m_badge = new SafetyLevelBadge(shown.safetyLevel, header);
    line->addWidget(m_badge);
    if (m_installed) {
        m_check = ScreenWidgets::symbol(QStringLiteral("checkmark.circle.fill"), ScreenWidgets::green(), 12, header);
        m_check->setToolTip(QStringLiteral("Installed"));
        line->addWidget(m_check);
    }
    line->addStretch();
    texts->addLayout(line);
    ElidedLabel* description = ScreenWidgets::elided(shown.description, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), header);
    description->setObjectName(QStringLiteral("shortDescription"));
    texts->addWidget(description);
    row->addLayout(texts, 1);

    m_chevron = new QLabel(header);
    m_chevron->setFixedSize(12, 12);
    row->addWidget(m_chevron);
    for (QWidget* child : header->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(header, &QPushButton::clicked, this, &ExtensionRow::toggleExpanded);
    return header;
}

QWidget* ExtensionRow::buildDetails(const ExtensionManifest& shown)
{
    auto* details = new QWidget(this);
    details->setObjectName(QStringLiteral("extensionDetails"));
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(16);
    auto inset = [](QLayout* layout) { layout->setContentsMargins(12, 0, 12, 0); };

    auto* divider = new QVBoxLayout;
    inset(divider);
    divider->addWidget(ScreenWidgets::line(details));
    column->addLayout(divider);

    auto* about = new QVBoxLayout;
    inset(about);
    about->setSpacing(8);
    about->addWidget(blockLabel(QStringLiteral("About"), details));
    about->addWidget(text(shown.description, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), details));
    column->addLayout(about);

    auto* capabilities = new QVBoxLayout;
    inset(capabilities);
    capabilities->setSpacing(8);
    capabilities->addWidget(blockLabel(QStringLiteral("Capabilities"), details));
    auto* chips = new QWidget(details);
    auto* flow = new FlowLayout(8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& capability : shown.capabilities) {
        auto* chip = new Chip(capabilityLabel(capability), chips);
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    capabilities->addWidget(chips);
    column->addLayout(capabilities);

    const SafetyLook safety = SafetyLevelBadge::look(shown.safetyLevel);
    if (!safety.notice.isEmpty()) {
        auto* noticeRow = new QVBoxLayout;
        inset(noticeRow);
        auto* notice = new Card(details, ScreenWidgets::withAlpha(ScreenWidgets::orange(), 0.1), QColor(), 8);
        notice->setObjectName(QStringLiteral("safetyNotice"));
        auto* line = new QHBoxLayout(notice);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(12);
        line->addWidget(ScreenWidgets::symbol(safety.symbol, ScreenWidgets::orange(), 14, notice), 0, Qt::AlignTop);
        line->addWidget(text(safety.notice, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), notice), 1);
        noticeRow->addWidget(notice);
        column->addLayout(noticeRow);
        m_notice = notice;
    }

    // The links: the licence always (a link only for a web address), then the web site and the source.
    auto* links = new QHBoxLayout;
    inset(links);
    links->setSpacing(24);
    const QColor accent = Color::accent();
    auto addBlock = [&](const QString& title, const QString& content, const std::optional<QUrl>& url, bool always) {
        if (!url && !always)
            return;
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        block->addWidget(blockLabel(title, details));
        QWidget* value = nullptr;
        if (url) {
            // The text with the symbol after it, both in the accent colour.
            auto* linkButton = new LayoutButton(details);
            linkButton->setAccessibleName(content);
            linkButton->setCursor(Qt::PointingHandCursor);
            linkButton->setToolTip(url->toDisplayString());
            linkButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
            auto* linkRow = new QHBoxLayout(linkButton);
            linkRow->setContentsMargins(0, 0, 0, 0);
            linkRow->setSpacing(4);
            QLabel* words = text(content, Theme::font(14, QFont::Normal), accent, linkButton);
            words->setWordWrap(false);
            linkRow->addWidget(words);
            linkRow->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.up.right.square"), accent, 12, linkButton));
            for (QWidget* child : linkButton->findChildren<QWidget*>())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            const QUrl address = *url;
            connect(linkButton, &QPushButton::clicked, this, [this, address] {
                if (m_callbacks.openUrl)
                    m_callbacks.openUrl(address);
            });
            value = linkButton;
        } else {
            QLabel* plain = text(content, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), details);
            plain->setWordWrap(false);
            value = plain;
        }
        value->setObjectName(QStringLiteral("link:") + title);
        block->addWidget(value);
        links->addLayout(block);
        m_links.append({title, value});
    };
    addBlock(QStringLiteral("License"), shown.license, linkAddress(m_licenseUrl), true);
    addBlock(QStringLiteral("Website"), QStringLiteral("Homepage"), linkAddress(m_homepageUrl), false);
    addBlock(QStringLiteral("Source"), QStringLiteral("GitHub"), linkAddress(m_updateUrl), false);
    links->addStretch();
    column->addLayout(links);

    // The actions.
    auto* actions = new QHBoxLayout;
    inset(actions);
    actions->setSpacing(12);
    const QString busyReason = m_installed ? QStringLiteral("The update is running.") : QStringLiteral("The install is running.");
    auto spinner = [details] {
        auto* bar = new QProgressBar(details);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(16, 16);
        bar->setAccessibleName(QStringLiteral("Working"));
        return bar;
    };
    auto run = [](const std::function<void()>& f) {
        return [f] {
            if (f)
                f();
        };
    };
    if (m_installed) {
        m_update = new StyledButton(QStringLiteral("Update"), SecondaryButtonStyle{}, details);
        m_update->setIcon(Icons::symbol(QStringLiteral("arrow.down.circle"), Theme::themeTextPrimary()));
        connect(m_update, &QPushButton::clicked, this, run(m_callbacks.onUpdate));
        actions->addWidget(m_update);
        if (m_installing) {
            // While it runs, only the activity shows in the Update button's place.
            m_update->setVisible(false);
            m_busy = spinner();
            actions->addWidget(m_busy);
        }
        m_remove = new StyledButton(QStringLiteral("Remove"), DestructiveButtonStyle{}, details);
        m_remove->setIcon(Icons::symbol(QStringLiteral("trash"), Qt::white));
        connect(m_remove, &QPushButton::clicked, this, run(m_callbacks.onDelete));
        actions->addWidget(m_remove);
    } else {
        if (m_installing) {
            m_busy = spinner();
            actions->addWidget(m_busy);
        }
        m_install = new StyledButton(m_installing ? QStringLiteral("Installing...") : QStringLiteral("Install"), PrimaryButtonStyle{}, details);
        if (!m_installing)
            m_install->setIcon(Icons::symbol(QStringLiteral("arrow.down.circle"), Color::accentContrastText()));
        connect(m_install, &QPushButton::clicked, this, run(m_callbacks.onInstall));
        actions->addWidget(m_install);
    }
    for (StyledButton* b : {m_install, m_update, m_remove})
        if (b) {
            b->setEnabled(!m_installing);
            b->setToolTip(m_installing ? busyReason : QString());
        }
    actions->addStretch();
    column->addLayout(actions);
    return details;
}

void ExtensionRow::setExpanded(bool expanded)
{
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    m_details->setVisible(expanded);
    m_chevron->setPixmap(Icons::symbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), Theme::themeTextTertiary()).pixmap(12, 12));
    if (changed)
        emit expandedChanged(expanded);
}

QStringList ExtensionRow::chips() const
{
    QStringList out;
    for (const QLabel* chip : m_chips)
        out << chip->text();
    return out;
}

QStringList ExtensionRow::linkBlocks() const
{
    QStringList out;
    for (const auto& [title, widget] : m_links)
        out << title;
    return out;
}

QPushButton* ExtensionRow::link(const QString& block) const
{
    for (const auto& [title, widget] : m_links)
        if (title == block)
            return qobject_cast<QPushButton*>(widget);
    return nullptr;
}

void ExtensionRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void ExtensionRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void ExtensionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    // The desktop's own highlight while the pointer is over the card.
    p.fillPath(shape, m_hovered ? ScreenWidgets::withAlpha(palette().color(QPalette::Highlight), 0.08) : Theme::themeSurface());
}

}

#include "moc_ExtensionRow.cpp"
