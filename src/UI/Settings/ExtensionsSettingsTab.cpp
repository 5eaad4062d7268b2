#include "UI/Settings/ExtensionsSettingsTab.h"
#include "Platform/BackgroundWork.h"
#include "UI/Kit/SettingsTable.h"
#include "Server/SettingsTable.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "Server/ExtensionsManager.h"
#include "Server/WebSocketServer.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/ExtensionIcons.h"
#include "UI/Settings/ExtensionRows.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

namespace {
struct KnownTool {
    const char* name;
    QStringList capabilities;
};
const QList<KnownTool>& knownTools()
{
    static const QList<KnownTool> tools{
        {"yt-dlp", {QStringLiteral("download-video"), QStringLiteral("video-metadata")}},
        {"ffmpeg", {QStringLiteral("convert-media"), QStringLiteral("audio-extraction")}},
    };
    return tools;
}

/// A section title and its card inside `column` (the look of the form's own sections).
QVBoxLayout* listSection(QVBoxLayout* column, QWidget* parent, QWidget* header)
{
    column->addWidget(header);
    auto* card = new Card(parent, Theme::themeSurface(), Theme::themeBorder(), 10);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(4);
    column->addWidget(card);
    return rows;
}

QWidget* sectionTitle(const QString& symbol, const QString& title, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("section:") + title);
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (!symbol.isEmpty())
        line->addWidget(ScreenWidgets::symbol(symbol, Theme::themeTextSecondary(), 14, w));
    QLabel* text = ScreenWidgets::text(title, Theme::font(13, QFont::DemiBold), Theme::themeTextSecondary(), w);
    text->setWordWrap(false);
    line->addWidget(text);
    line->addStretch();
    return w;
}

QLabel* footer(const QString& text, QWidget* parent)
{
    QLabel* l = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), parent);
    l->setObjectName(QStringLiteral("footer"));
    return l;
}
}

ExtensionsSettingsTab::ExtensionsSettingsTab(const SettingsContext& context, QWidget* parent)
    : ExtensionsSettingsTab(context, ExtensionsManager::shared(), parent)
{
}

ExtensionsSettingsTab::ExtensionsSettingsTab(const SettingsContext& context, ExtensionsManager& manager, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Extensions"), parent), m_manager(manager), m_context(context)
{
    ExtensionIcons::ensureResources();
    m_lists = new QWidget;
    m_lists->setObjectName(QStringLiteral("extensionLists"));
    auto* listColumn = new QVBoxLayout(m_lists);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    addToBody(m_lists);

    QVBoxLayout* settingsSection = section(QStringLiteral("Settings"));
    toggle(settingsSection, QStringLiteral("Auto-update extensions"), Settings::autoUpdateExtensions);
    QHBoxLayout* portLine = row(settingsSection, QStringLiteral("WebSocket Port"));
    m_port = new QLineEdit(settingsSection->parentWidget());
    m_port->setObjectName(Settings::extensionWebSocketPort.key);
    m_port->setPlaceholderText(QStringLiteral("Port"));
    m_port->setAccessibleName(QStringLiteral("WebSocket Port"));
    m_port->setFixedWidth(90);
    m_port->setAlignment(Qt::AlignRight);
    portLine->addWidget(m_port);
    m_portMessage = caption(settingsSection, QString(), ScreenWidgets::orange());
    m_portMessage->setObjectName(QStringLiteral("portMessage"));
    m_portMessage->hide();
    QLabel* portCaption = caption(settingsSection, portCaptionText());
    portCaption->setObjectName(QStringLiteral("portCaption"));
    follow(Settings::extensionWebSocketPort, m_port, [this] { showStoredPort(); });
    connect(m_port, &QLineEdit::editingFinished, this, &ExtensionsSettingsTab::commitPort);

    QVBoxLayout* storage = section(QStringLiteral("Storage"));
    QHBoxLayout* folderLine = row(storage, QStringLiteral("Extensions Folder"));
    auto* open = new QPushButton(QStringLiteral("Open in File Manager"), storage->parentWidget());
    folderLine->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] {
        const QString folder = m_manager.extensionsFolder();
        if (QFileInfo(folder).isDir() && m_context.revealFolder)
            m_context.revealFolder(folder);
    });
    m_totalSize = valueRow(storage, QStringLiteral("Total Size"), m_manager.totalExtensionsSize());
    finish();

    connect(&m_manager, &ExtensionsManager::installedExtensionsChanged, this, &ExtensionsSettingsTab::rebuildLists);
    rebuildLists();
}

QList<ExtensionsSettingsTab::SystemTool> ExtensionsSettingsTab::systemTools(const ToolFinder& find, const QStringList& installedIds)
{
    QList<SystemTool> tools;
    for (const KnownTool& tool : knownTools()) {
        const QString name = QString::fromLatin1(tool.name);
        const auto path = find(name);
        if (!path || installedIds.contains(name))
            continue;
        tools.append({name, *path, tool.capabilities});
    }
    return tools;
}

QList<ExtensionManifest> ExtensionsSettingsTab::catalogueEntries(ExtensionCategory category, const ToolFinder& find, const QStringList& installedIds)
{
    QList<ExtensionManifest> entries;
    for (const ExtensionManifest& entry : ExtensionManifest::entries(category)) {
        if (installedIds.contains(entry.id))
            continue;
        if ((entry.id == QLatin1String("yt-dlp") || entry.id == QLatin1String("ffmpeg")) && find(entry.id))
            continue;
        entries.append(entry);
    }
    return entries;
}

QString ExtensionsSettingsTab::portCaptionText()
{
    return QStringLiteral("Programs of yours on this computer connect to this port. Any of them can ask for Quorvel's status; only the MCP "
                          "relay (quorvel-mcp-server) can have text read aloud, start or stop a meeting recording and run the "
                          "assistant's actions. The local server moves to a new port the next time Quorvel starts.");
}

std::expected<int, QString> ExtensionsSettingsTab::parsePort(const QString& text, const QLocale& locale)
{
    bool ok = false;
    qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (!ok)
        return std::unexpected(QStringLiteral("Enter a whole number from 1 to 65535."));
    if (value < 1 || value > 65535)
        return std::unexpected(QStringLiteral("A port lies between 1 and 65535; %1 was not saved.").arg(locale.toString(value)));
    return int(value);
}

void ExtensionsSettingsTab::showStoredPort()
{
    const auto stored = settings().lookup(Settings::extensionWebSocketPort);
    const qint64 value = settings().contains(Settings::extensionWebSocketPort) ? stored.value_or(defaultPort) : defaultPort;
    const QString text = QLocale().toString(value);
    if (m_port->text() != text) {
        const QSignalBlocker block(m_port);
        m_port->setText(text);
    }
}

void ExtensionsSettingsTab::commitPort()
{
    const auto port = parsePort(m_port->text());
    if (!port) {
        // Refused text is not stored: the field shows the stored port again and says why.
        m_portMessage->setText(port.error());
        m_portMessage->show();
        showStoredPort();
        return;
    }
    m_portMessage->hide();
    // The local server reads its own key when it starts; both keep the same port.
    settings().set(Settings::webSocketPort, *port);
    settings().set(Settings::extensionWebSocketPort, *port);
    showStoredPort();
}

void ExtensionsSettingsTab::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    m_manager.scanExtensions();
}

void ExtensionsSettingsTab::rescan() { m_manager.scanExtensions(); }

void ExtensionsSettingsTab::rebuildLists()
{
    drawLists();
    lookForTools();
}

void ExtensionsSettingsTab::lookForTools()
{
    // `which` is a process of its own: the main thread never waits for it.
    if (m_lookingForTools) {
        m_lookAgain = true;
        return;
    }
    m_lookingForTools = true;
    QStringList names;
    for (const KnownTool& tool : knownTools())
        names << QString::fromLatin1(tool.name);
    using Found = QHash<QString, std::optional<QString>>;
    BackgroundWork::run<Found>(this, [find = m_manager.systemToolFinder(), names] {
        Found found;
        for (const QString& name : names)
            found.insert(name, find(name));
        return found;
    }, [this](Found found) {
        m_lookingForTools = false;
        const bool changed = !m_toolsKnown || found != m_foundTools;
        m_foundTools = std::move(found);
        m_toolsKnown = true;
        if (changed)
            drawLists();
        if (std::exchange(m_lookAgain, false))
            lookForTools();
    });
}

void ExtensionsSettingsTab::drawLists()
{
    QSet<QString> expanded;
    for (ExtensionRow* row : std::as_const(m_installedRows))
        if (row->isExpanded())
            expanded.insert(row->ext().id);
    m_installedRows.clear();
    m_availableRows.clear();
    auto* column = static_cast<QVBoxLayout*>(m_lists->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    const ToolFinder find = [this](const QString& name) { return m_foundTools.value(name); };
    const QStringList installedIds = m_manager.installedIds();

    // Installed extensions, with the rescan button in the header.
    QWidget* installedHeader = sectionTitle(QString(), QStringLiteral("Installed Extensions"), m_lists);
    auto* rescanButton = new QToolButton(installedHeader);
    rescanButton->setObjectName(QStringLiteral("rescan"));
    rescanButton->setAutoRaise(true);
    rescanButton->setIcon(Icons::symbol(QStringLiteral("arrow.clockwise"), Theme::themeTextSecondary()));
    rescanButton->setToolTip(QStringLiteral("Rescan extensions"));
    rescanButton->setAccessibleName(QStringLiteral("Rescan extensions"));
    installedHeader->layout()->addWidget(rescanButton);
    connect(rescanButton, &QToolButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { rescan(); }, Qt::QueuedConnection); });
    QVBoxLayout* installed = listSection(column, m_lists, installedHeader);
    if (m_manager.installedExtensions().isEmpty()) {
        auto* line = new QHBoxLayout;
        line->addWidget(ScreenWidgets::symbol(QStringLiteral("puzzlepiece.extension"), Theme::themeTextSecondary(), 16,
                                              installed->parentWidget()));
        QLabel* none = ScreenWidgets::text(QStringLiteral("No extensions installed"), Theme::font(13, QFont::Normal),
                                           Theme::themeTextSecondary(), installed->parentWidget());
        none->setObjectName(QStringLiteral("noExtensions"));
        line->addWidget(none, 1);
        installed->addLayout(line);
    }
    for (const Extension& ext : m_manager.installedExtensions()) {
        auto* row = new ExtensionRow(ext, m_isInstallingExtension == ext.id, [this, ext] { update(ext); }, [this, ext] { uninstall(ext); },
                                     settings(), installed->parentWidget());
        if (expanded.contains(ext.id))
            row->toggleExpanded();
        installed->addWidget(row);
        m_installedRows.insert(ext.id, row);
    }

    // Tools found on the system.
    const QList<SystemTool> tools = systemTools(find, installedIds);
    if (!m_toolsKnown) {
        QLabel* looking = ScreenWidgets::text(QStringLiteral("Looking for tools installed on this computer..."), Theme::font(11, QFont::Normal),
                                              Theme::themeTextSecondary(), m_lists);
        looking->setObjectName(QStringLiteral("lookingForTools"));
        column->addWidget(looking);
    }
    if (!tools.isEmpty()) {
        QVBoxLayout* rows = listSection(column, m_lists, sectionTitle(QString(), QStringLiteral("System-Installed Tools"), m_lists));
        for (const SystemTool& tool : tools)
            rows->addWidget(new SystemToolRow(tool.name, tool.path, tool.capabilities, rows->parentWidget()));
        column->addWidget(footer(QStringLiteral("These tools were found on your system (installed with apt or another package manager). They will be used "
                                                "automatically."),
                                 m_lists));
    }

    // The catalogue, by category.
    for (ExtensionCategory category : ExtensionIcons::allCategories()) {
        const QList<ExtensionManifest> entries = catalogueEntries(category, find, installedIds);
        if (entries.isEmpty())
            continue;
        QVBoxLayout* rows = listSection(
            column, m_lists,
            sectionTitle(ExtensionIcons::categorySymbol(category), ExtensionIcons::categoryTitle(category), m_lists));
        for (const ExtensionManifest& entry : entries) {
            auto* row = new AvailableExtensionRow(entry, m_isInstallingExtension == entry.id, [this, entry] { install(entry); },
                                                  rows->parentWidget());
            rows->addWidget(row);
            m_availableRows.insert(entry.id, row);
        }
        if (category == ExtensionCategory::advanced)
            column->addWidget(footer(QStringLiteral("Extensions are open-source tools that run as separate processes. On Linux they "
                                                    "come from your system's packages; a download is kept only when it matches its "
                                                    "pinned checksum."),
                                     m_lists));
    }
    if (m_totalSize)
        m_totalSize->setText(m_manager.totalExtensionsSize());
}

void ExtensionsSettingsTab::setInstalling(std::optional<QString> id)
{
    m_isInstallingExtension = std::move(id);
    for (auto it = m_installedRows.cbegin(); it != m_installedRows.cend(); ++it)
        it.value()->setUpdating(m_isInstallingExtension == it.key());
    for (auto it = m_availableRows.cbegin(); it != m_availableRows.cend(); ++it)
        it.value()->setInstalling(m_isInstallingExtension == it.key());
}

void ExtensionsSettingsTab::presentAlert(const QString& message)
{
    m_updateAlertMessage = message;
    m_showUpdateAlert = true;
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Extension Update"), QString(), QMessageBox::Ok, this);
        m_alert->setObjectName(QStringLiteral("extensionUpdateAlert"));
        m_alert->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        connect(m_alert, &QMessageBox::finished, this, [this] { m_showUpdateAlert = false; });
    }
    m_alert->setText(message);
    m_alert->open();
}

void ExtensionsSettingsTab::install(const ExtensionManifest& entry)
{
    setInstalling(entry.id);
    QPointer<ExtensionsSettingsTab> self(this);
    // Started on the next turn of the event loop, so the row shows its progress first.
    QMetaObject::invokeMethod(
        &m_manager,
        [self, manager = &m_manager, entry] {
            manager->installExtension(entry.id, [self, entry](std::expected<void, ExtensionError> outcome) {
                if (!self)
                    return;
                self->setInstalling(std::nullopt);
                if (!outcome)
                    self->presentAlert(QStringLiteral("Failed to install %1: %2").arg(entry.name, outcome.error().description()));
            });
        },
        Qt::QueuedConnection);
}

void ExtensionsSettingsTab::update(const Extension& ext)
{
    setInstalling(ext.id);
    QPointer<ExtensionsSettingsTab> self(this);
    QMetaObject::invokeMethod(
        &m_manager,
        [self, manager = &m_manager, ext] {
            manager->updateExtension(ext.id, [self, ext](std::expected<QString, ExtensionError> outcome) {
                if (!self)
                    return;
                self->setInstalling(std::nullopt);
                self->presentAlert(outcome ? *outcome : QStringLiteral("Failed to update %1: %2").arg(ext.name, outcome.error().description()));
            });
        },
        Qt::QueuedConnection);
}

void ExtensionsSettingsTab::uninstall(const Extension& ext) { m_manager.uninstallExtension(ext.id); }

#include "moc_ExtensionsSettingsTab.cpp"
