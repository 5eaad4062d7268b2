#include "UI/Settings/CategoryItems.h"
#include "UI/Settings/SettingsTab.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/DesktopApps.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QColor itemDimmed()
{
    QColor c = Theme::themeTextSecondary();
    c.setAlphaF(0.6);
    return c;
}

QLabel* itemBadge(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("badge:") + text);
    label->setFont(Theme::font(11, QFont::Medium));
    QColor fill = colour;
    fill.setAlphaF(0.8);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 8px; padding: 2px 8px; }").arg(fill.name(QColor::HexArgb)));
    return label;
}
}

namespace CategoryItems {
QList<AppCategory> otherCategories(AppCategory current)
{
    QList<AppCategory> out;
    for (AppCategory c : AppCategories::allCases())
        if (c != current)
            out << c;
    return out;
}

QString symbol(AppCategory category)
{
    SettingsTabs::ensureIcons();
    switch (category) {
    case AppCategory::communication: return QStringLiteral("bubble.left.and.bubble.right.fill");
    case AppCategory::productivity: return QStringLiteral("doc.text.fill");
    case AppCategory::developer: return QStringLiteral("hammer.fill");
    case AppCategory::other: break;
    }
    return QStringLiteral("ellipsis.circle.fill");
}

std::optional<URLPattern> makePattern(const QString& patternText, const QString& labelText, AppCategory category)
{
    const QString pattern = patternText.trimmed();
    if (pattern.isEmpty())
        return std::nullopt;
    URLPattern p;
    p.pattern = pattern;
    p.category = category;
    if (!labelText.isEmpty())
        p.label = labelText.trimmed();
    p.isEnabled = true;
    return p;
}

void moveApp(TextProcessingSettings& settings, const QString& bundleId, AppCategory category)
{
    settings.customAppAssignments.insert(bundleId, category);
    settings.save();
}

void resetApp(TextProcessingSettings& settings, const QString& bundleId)
{
    settings.customAppAssignments.remove(bundleId);
    settings.save();
}

QString builtInCategoryTitle(const QString& bundleId)
{
    const auto known = KnownApp::lookup(bundleId);
    return AppCategories::rawValue(known ? known->category : AppCategory::other);
}

ChosenApp appFromDesktopFile(const QString& path, const QStringList& folders)
{
    const QFileInfo info(path);
    const QHash<QString, QString> entry = DesktopApps::readEntryGroup(path);
    ChosenApp app;
    app.name = DesktopApps::unescape(entry.value(QStringLiteral("Name")));
    if (app.name.isEmpty())
        app.name = info.completeBaseName();
    const bool isDesktopFile = info.suffix() == QLatin1String("desktop") && !entry.isEmpty();
    app.bundleId = isDesktopFile ? DesktopApps::desktopIdForPath(path, folders) : QString();
    if (app.bundleId.isEmpty())
        app.bundleId = QStringLiteral("custom.") + app.name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    return app;
}
}

// ---- URL patterns ---------------------------------------------------------------------------

URLPatternRowView::URLPatternRowView(URLPattern pattern, AppCategory currentCategory, TextProcessingSettings& settings, SettingsStore& store,
                                     QWidget* parent)
    : QWidget(parent), m_pattern(std::move(pattern)), m_category(currentCategory), m_settings(settings)
{
    setObjectName(QStringLiteral("pattern:") + m_pattern.pattern);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    QLabel* globe = ScreenWidgets::symbol(QStringLiteral("globe"), Color::accent(store), 14, this);
    globe->setFixedWidth(20);
    row->addWidget(globe);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(ScreenWidgets::text(m_pattern.label.value_or(m_pattern.pattern), Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), this));
    if (m_pattern.label)
        texts->addWidget(ScreenWidgets::text(m_pattern.pattern, Theme::font(12, QFont::Medium), itemDimmed(), this));
    row->addLayout(texts);
    row->addStretch();
    if (!m_pattern.isEnabled)
        row->addWidget(ScreenWidgets::text(QStringLiteral("Disabled"), Theme::font(12, QFont::Medium), itemDimmed(), this));
    row->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.left.arrow.right.circle"), itemDimmed(), 14, this));
}

QMenu* URLPatternRowView::buildMenu()
{
    auto* menu = new QMenu(this);
    const QUuid id = m_pattern.id;
    TextProcessingSettings* settings = &m_settings;
    for (AppCategory c : CategoryItems::otherCategories(m_category))
        menu->addAction(QStringLiteral("Move to ") + AppCategories::rawValue(c), this, [settings, id, c] { settings->moveURLPattern(id, c); });
    menu->addSeparator();
    URLPattern flipped = m_pattern;
    flipped.isEnabled = !flipped.isEnabled;
    menu->addAction(m_pattern.isEnabled ? QStringLiteral("Disable") : QStringLiteral("Enable"), this,
                    [settings, flipped] { settings->updateURLPattern(flipped); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove"), this, [settings, id] { settings->removeURLPattern(id); });
    return menu;
}

void URLPatternRowView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

URLPatternEditorSheet::URLPatternEditorSheet(AppCategory category, TextProcessingSettings& settings, QWidget* parent)
    : QDialog(parent), m_category(category), m_settings(settings)
{
    setObjectName(QStringLiteral("urlPatternEditor"));
    setWindowTitle(QStringLiteral("Add URL Pattern"));
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(ScreenWidgets::text(QStringLiteral("Add URL Pattern"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded),
                                          Theme::themeTextPrimary(), this));
    column->addWidget(ScreenWidgets::text(QStringLiteral("URL Pattern"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    m_pattern = new QLineEdit(this);
    m_pattern->setPlaceholderText(QStringLiteral("e.g., mail.example.com, *.chat.example.com"));
    column->addWidget(m_pattern);
    column->addWidget(ScreenWidgets::text(QStringLiteral("Label (optional)"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    m_label = new QLineEdit(this);
    m_label->setPlaceholderText(QStringLiteral("e.g., Gmail, Slack"));
    column->addWidget(m_label);
    QLabel* hint = ScreenWidgets::text(QStringLiteral("Patterns: \"docs.example.com\" (exact domain), \"*.example.com\" (wildcard subdomain), "
                                                      "\"example.com/wiki\" (path prefix)"),
                                       Theme::font(11, QFont::Normal), itemDimmed(), this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch();
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setDefault(true);
    m_add->setEnabled(false);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    connect(m_pattern, &QLineEdit::textChanged, this, [this](const QString& t) { m_add->setEnabled(!t.trimmed().isEmpty()); });
    connect(m_add, &QPushButton::clicked, this, [this] {
        const auto pattern = CategoryItems::makePattern(m_pattern->text(), m_label->text(), m_category);
        if (!pattern)
            return;
        m_settings.urlPatterns.append(*pattern);
        m_settings.save();
        QDialog::accept();
    });
}

// ---- apps -----------------------------------------------------------------------------------

AppRowView::AppRowView(AppInfo app, AppCategory currentCategory, TextProcessingSettings& settings, SettingsStore& store, QWidget* parent)
    : QWidget(parent), m_app(std::move(app)), m_category(currentCategory), m_settings(settings)
{
    setObjectName(QStringLiteral("app:") + m_app.bundleId);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    row->addWidget(ScreenWidgets::symbol(m_app.icon.value_or(QStringLiteral("app.fill")), Theme::themeTextSecondary(), 16, this));
    row->addWidget(ScreenWidgets::text(m_app.name, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), this));
    if (m_app.isMoved)
        row->addWidget(itemBadge(QStringLiteral("moved"), Color::accent(store), this));
    if (m_app.isCustom)
        row->addWidget(itemBadge(QStringLiteral("custom"), itemDimmed(), this));
    row->addStretch();
    auto* move = new QPushButton(this);
    move->setObjectName(QStringLiteral("moveApp"));
    move->setFlat(true);
    move->setIcon(Icons::symbol(QStringLiteral("arrow.left.arrow.right.circle"), itemDimmed()));
    move->setToolTip(QStringLiteral("Move to Category..."));
    connect(move, &QPushButton::clicked, this, [this] {
        auto* sheet = new AppMoveSheet(m_app, m_category, m_settings, window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    row->addWidget(move);
}

QMenu* AppRowView::buildMenu()
{
    auto* menu = new QMenu(this);
    TextProcessingSettings* settings = &m_settings;
    const QString id = m_app.bundleId;
    QMenu* moveTo = menu->addMenu(QStringLiteral("Move to Category..."));
    for (AppCategory c : CategoryItems::otherCategories(m_category))
        moveTo->addAction(Icons::symbol(CategoryItems::symbol(c)), AppCategories::rawValue(c), this,
                          [settings, id, c] { CategoryItems::moveApp(*settings, id, c); });
    if (m_app.isMoved)
        menu->addAction(QStringLiteral("Reset to Default (%1)").arg(CategoryItems::builtInCategoryTitle(id)), this,
                        [settings, id] { CategoryItems::resetApp(*settings, id); });
    if (m_app.isCustom)
        menu->addAction(QStringLiteral("Remove from List"), this, [settings, id] { settings->removeCustomApp(id); });
    return menu;
}

void AppRowView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

AppMoveSheet::AppMoveSheet(AppInfo app, AppCategory currentCategory, TextProcessingSettings& settings, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("appMoveSheet"));
    setWindowTitle(QStringLiteral("Move ") + app.name);
    resize(350, 400);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->addWidget(ScreenWidgets::text(QStringLiteral("Move ") + app.name, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded),
                                          Theme::themeTextPrimary(), this));
    header->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel);
    column->addLayout(header);
    column->addWidget(ScreenWidgets::text(QStringLiteral("Select a category to move this app to:"), Theme::font(14, QFont::Normal),
                                          Theme::themeTextSecondary(), this));
    TextProcessingSettings* s = &settings;
    const QString id = app.bundleId;
    for (AppCategory c : CategoryItems::otherCategories(currentCategory)) {
        auto* b = new QPushButton(Icons::symbol(CategoryItems::symbol(c)), AppCategories::rawValue(c), this);
        b->setMinimumHeight(40);
        connect(b, &QPushButton::clicked, this, [this, s, id, c] {
            CategoryItems::moveApp(*s, id, c);
            QDialog::accept();
        });
        column->addWidget(b);
    }
    if (app.isMoved) {
        column->addWidget(ScreenWidgets::line(this));
        auto* reset = new QPushButton(Icons::symbol(QStringLiteral("arrow.uturn.backward")),
                                      QStringLiteral("Reset to Default (%1)").arg(CategoryItems::builtInCategoryTitle(id)), this);
        connect(reset, &QPushButton::clicked, this, [this, s, id] {
            CategoryItems::resetApp(*s, id);
            QDialog::accept();
        });
        column->addWidget(reset);
    }
    if (app.isCustom) {
        column->addWidget(ScreenWidgets::line(this));
        auto* remove = new QPushButton(Icons::symbol(QStringLiteral("trash"), Theme::themeError()), QStringLiteral("Remove from List"), this);
        connect(remove, &QPushButton::clicked, this, [this, s, id] {
            s->removeCustomApp(id);
            QDialog::accept();
        });
        column->addWidget(remove);
    }
    column->addStretch();
}

AppPickerSheet::Chooser& AppPickerSheet::chooser()
{
    static Chooser choose = [](QWidget* parent, const QString& message) {
        const QStringList folders = DesktopApps::applicationFolders();
        const QString start = folders.isEmpty() ? QStringLiteral("/usr/share/applications") : folders.last();
        return QFileDialog::getOpenFileName(parent, message, start, QStringLiteral("Applications (*.desktop)"));
    };
    return choose;
}

AppPickerSheet::AppPickerSheet(AppCategory category, TextProcessingSettings& settings, QWidget* parent)
    : QDialog(parent), m_category(category), m_settings(settings)
{
    setObjectName(QStringLiteral("appPicker"));
    setWindowTitle(QStringLiteral("Add App"));
    resize(400, 320);
    setMinimumSize(350, 280);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel);
    header->addStretch();
    header->addWidget(ScreenWidgets::text(QStringLiteral("Add App to ") + AppCategories::rawValue(category),
                                          Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    header->addStretch();
    m_add = new QPushButton(QStringLiteral("Add App"), this);
    m_add->setDefault(true);
    m_add->setEnabled(false);
    connect(m_add, &QPushButton::clicked, this, &AppPickerSheet::addApp);
    header->addWidget(m_add);
    column->addLayout(header);
    column->addWidget(ScreenWidgets::line(this));
    QLabel* intro = ScreenWidgets::text(QStringLiteral("Select an application to add to the %1 category.").arg(AppCategories::rawValue(category)),
                                        Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), this);
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto* choose = new QPushButton(QStringLiteral("Choose Application..."), this);
    connect(choose, &QPushButton::clicked, this, &AppPickerSheet::chooseApplication);
    column->addWidget(choose, 0, Qt::AlignLeft);
    m_selected = ScreenWidgets::text(QString(), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), this);
    m_selected->setObjectName(QStringLiteral("selectedApp"));
    m_selected->hide();
    column->addWidget(m_selected);
    column->addStretch();
}

void AppPickerSheet::chooseApplication()
{
    const QString path = chooser()(this, QStringLiteral("Select an application to add to ") + AppCategories::rawValue(m_category));
    if (path.isEmpty())
        return;
    m_chosen = CategoryItems::appFromDesktopFile(path, DesktopApps::applicationFolders());
    m_selected->setText(QStringLiteral("Selected: %1\nApp ID: %2").arg(m_chosen.name, m_chosen.bundleId));
    m_selected->show();
    m_add->setEnabled(!m_chosen.bundleId.isEmpty());
}

void AppPickerSheet::addApp()
{
    if (m_chosen.bundleId.isEmpty())
        return;
    m_settings.addCustomApp(m_chosen.bundleId, m_chosen.name, m_category);
    QDialog::accept();
}

#include "moc_CategoryItems.cpp"
