#include "UI/MainWindow/ExtensionsView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Server/ExtensionsManager.h"
#include "UI/Kit/ExtensionCategories.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/MainWindow/VoiceTabIcons.h"
#include "UI/MainWindow/ExtensionRow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ExtensionsTab {

QList<ExtensionManifest> availableManifests(const QList<ExtensionManifest>& catalogue, const QList<Extension>& installed)
{
    QList<ExtensionManifest> out;
    for (const ExtensionManifest& m : catalogue)
        if (std::none_of(installed.begin(), installed.end(), [&](const Extension& e) { return e.id == m.id; }))
            out.append(m);
    return out;
}

QList<CategorySection> sections(const QList<ExtensionManifest>& available, bool nothingInstalled)
{
    QList<CategorySection> out;
    for (ExtensionCategory category : ExtensionCategories::all()) {
        CategorySection section{category, {}, 16};
        for (const ExtensionManifest& m : available)
            if (m.category == category)
                section.manifests.append(m);
        if (section.manifests.isEmpty())
            continue;
        if (category == ExtensionCategory::mediaProcessing && nothingInstalled)
            section.topInset = 0;
        out.append(section);
    }
    return out;
}

namespace {
/// "Installed (3)" and the category headers: the title, the count in parentheses.
QWidget* sectionHeader(const QString& symbol, const QString& title, qsizetype count, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (!symbol.isEmpty())
        row->addWidget(ScreenWidgets::symbol(symbol, Color::accent(), 18, header));
    QLabel* name = ScreenWidgets::text(title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), header);
    name->setWordWrap(false);
    row->addWidget(name);
    QLabel* number = ScreenWidgets::text(QStringLiteral("(%1)").arg(count), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), header);
    number->setWordWrap(false);
    row->addWidget(number);
    row->addStretch();
    return header;
}
}
}

using namespace ExtensionsTab;

ExtensionsView::ExtensionsView(ExtensionsManager& manager, std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("extensionsView"));
    ensureVoiceTabIcons();
    if (!m_openUrl)
        m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 16);
    header->addWidget(ScreenWidgets::text(QStringLiteral("Extensions"), ScreenWidgets::tabTitleFont(), Theme::themeTextPrimary(), this));
    header->addStretch();
    m_refresh = new StyledButton(QStringLiteral("Refresh"), SecondaryButtonStyle{}, this);
    m_refresh->setIcon(Icons::symbol(QStringLiteral("arrow.clockwise"), Theme::themeTextPrimary()));
    connect(m_refresh, &QPushButton::clicked, this, &ExtensionsView::refresh);
    header->addWidget(m_refresh);
    column->addLayout(header);
    QLabel* intro = ScreenWidgets::text(
        QStringLiteral("Add powerful capabilities with open-source extensions. These run as separate processes for security and stability."),
        Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), this);
    intro->setContentsMargins(24, 0, 24, 16);
    column->addWidget(intro);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    m_listsLayout = new QVBoxLayout(content);
    m_listsLayout->setContentsMargins(24, 0, 24, 24);
    m_listsLayout->setSpacing(0);
    m_listsLayout->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(&m_manager, &ExtensionsManager::installedExtensionsChanged, this, &ExtensionsView::rebuild);
    rebuild();
}

ExtensionsView::~ExtensionsView()
{
    if (m_alert)
        m_alert->disconnect(this);
}

QMessageBox* ExtensionsView::alert() const { return m_alert; }

ExtensionRow* ExtensionsView::installedRow(const QString& id) const
{
    for (ExtensionRow* row : m_rows)
        if (row->isInstalled() && row->id() == id)
            return row;
    return nullptr;
}

ExtensionRow* ExtensionsView::catalogueRow(const QString& id) const
{
    for (ExtensionRow* row : m_rows)
        if (!row->isInstalled() && row->id() == id)
            return row;
    return nullptr;
}

void ExtensionsView::rebuild()
{
    // A fresh list replaces the old one, which goes once the event at hand (perhaps a click on
    // one of its buttons) is handled.
    if (m_lists) {
        m_listsLayout->removeWidget(m_lists);
        m_lists->hide();
        m_lists->deleteLater();
    }
    m_rows.clear();
    m_sectionTitles.clear();
    m_empty = nullptr;
    m_lists = new QWidget(m_listsLayout->parentWidget());
    auto* column = new QVBoxLayout(m_lists);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_listsLayout->insertWidget(0, m_lists);

    const QList<Extension>& installed = m_manager.installedExtensions();
    auto addRow = [this](QVBoxLayout* list, const QString& key, ExtensionRow* row) {
        connect(row, &ExtensionRow::expandedChanged, this, [this, key](bool expanded) {
            if (expanded)
                m_expanded.insert(key);
            else
                m_expanded.remove(key);
        });
        list->addWidget(row);
        m_rows.append(row);
    };
    auto rowList = [this, column] {
        auto* list = new QVBoxLayout;
        list->setSpacing(8);
        column->addLayout(list);
        return list;
    };
    if (!installed.isEmpty()) {
        column->addWidget(sectionHeader(QString(), QStringLiteral("Installed"), installed.size(), m_lists));
        m_sectionTitles << QStringLiteral("Installed");
        QVBoxLayout* list = rowList();
        for (const Extension& ext : installed) {
            ExtensionRow::Callbacks callbacks;
            callbacks.onUpdate = [this, ext] { update(ext); };
            callbacks.onDelete = [this, ext] { remove(ext); };
            callbacks.openUrl = m_openUrl;
            const QString key = QStringLiteral("installed:") + ext.id;
            addRow(list, key, new ExtensionRow(ext, std::nullopt, true, m_busy.contains(ext.id), callbacks, m_expanded.contains(key), m_lists));
        }
    }
    const QList<ExtensionManifest>& catalogue = ExtensionManifest::builtInCatalog();
    for (const CategorySection& section : sections(availableManifests(catalogue, installed), installed.isEmpty())) {
        auto* block = new QWidget(m_lists);
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, section.topInset, 0, 0);
        blockColumn->setSpacing(12);
        blockColumn->addWidget(sectionHeader(ExtensionCategories::symbol(section.category), ExtensionCategories::title(section.category), section.manifests.size(), block));
        m_sectionTitles << ExtensionCategories::title(section.category);
        auto* list = new QVBoxLayout;
        list->setSpacing(8);
        blockColumn->addLayout(list);
        for (const ExtensionManifest& manifest : section.manifests) {
            ExtensionRow::Callbacks callbacks;
            callbacks.onInstall = [this, manifest] { install(manifest); };
            callbacks.openUrl = m_openUrl;
            const QString key = QStringLiteral("catalogue:") + manifest.id;
            addRow(list, key, new ExtensionRow(std::nullopt, manifest, false, m_busy.contains(manifest.id), callbacks, m_expanded.contains(key), block));
        }
        column->addWidget(block);
    }
    if (installed.isEmpty() && catalogue.isEmpty()) {
        m_empty = new QWidget(m_lists);
        auto* empty = new QVBoxLayout(m_empty);
        empty->setContentsMargins(0, 48, 0, 48);
        empty->setSpacing(16);
        empty->addWidget(ScreenWidgets::symbol(QStringLiteral("puzzlepiece.extension.fill"), Color::accent(), 50, m_empty), 0, Qt::AlignHCenter);
        QLabel* title = ScreenWidgets::text(QStringLiteral("No Extensions Available"), Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded),
                                            Theme::themeTextPrimary(), m_empty);
        title->setAlignment(Qt::AlignCenter);
        empty->addWidget(title);
        QLabel* later = ScreenWidgets::text(QStringLiteral("Extensions will appear here when available"), Theme::font(14, QFont::Normal),
                                            Theme::themeTextSecondary(), m_empty);
        later->setAlignment(Qt::AlignCenter);
        empty->addWidget(later);
        column->addWidget(m_empty);
    }
}

void ExtensionsView::install(const ExtensionManifest& manifest)
{
    if (m_busy.contains(manifest.id))
        return; // already being installed: one install of an extension at a time
    m_busy.insert(manifest.id);
    rebuild();
    QPointer<ExtensionsView> self(this);
    const QString id = manifest.id;
    const QString name = manifest.name;
    // Started after the busy look is shown; the manager reports on the main thread.
    QMetaObject::invokeMethod(this, [self, id, name] {
        if (!self)
            return;
        self->m_manager.installExtension(id, [self, id, name](std::expected<void, ExtensionError> outcome) {
            if (!self)
                return;
            self->m_busy.remove(id);
            self->rebuild();
            if (!outcome)
                self->presentAlert(QStringLiteral("Failed to install %1: %2").arg(name, outcome.error().description()));
        });
    }, Qt::QueuedConnection);
}

void ExtensionsView::update(const Extension& extension)
{
    if (m_busy.contains(extension.id))
        return;
    m_busy.insert(extension.id);
    rebuild();
    QPointer<ExtensionsView> self(this);
    const QString id = extension.id;
    const QString name = extension.name;
    QMetaObject::invokeMethod(this, [self, id, name] {
        if (!self)
            return;
        // The script runs as a process of its own; the window goes on meanwhile.
        self->m_manager.updateExtension(id, [self, id, name](std::expected<QString, ExtensionError> outcome) {
            if (!self)
                return;
            self->m_busy.remove(id);
            self->rebuild();
            self->presentAlert(outcome ? *outcome : QStringLiteral("Failed to update %1: %2").arg(name, outcome.error().description()));
        });
    }, Qt::QueuedConnection);
}

void ExtensionsView::remove(const Extension& extension) { m_manager.uninstallExtension(extension.id); }

void ExtensionsView::refresh() { m_manager.scanExtensions(); }

void ExtensionsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A scan each time the tab is shown; taken off the screen before it starts, it is dropped.
    const quint64 appearance = ++m_appearance;
    QPointer<ExtensionsView> self(this);
    QMetaObject::invokeMethod(this, [self, appearance] {
        if (self && self->m_appearance == appearance && self->isVisible())
            self->m_manager.scanExtensions();
    }, Qt::QueuedConnection);
}

void ExtensionsView::hideEvent(QHideEvent* event)
{
    ++m_appearance;
    QWidget::hideEvent(event);
}

void ExtensionsView::presentAlert(const QString& message)
{
    // The message is the last one reported; an alert already shown takes it.
    m_alertMessage = message;
    if (m_alert) {
        m_alert->setText(message);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Extension"), message, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = box;
    box->open();
}

#include "moc_ExtensionsView.cpp"
