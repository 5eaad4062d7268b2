#include "UI/MainWindow/Library/TagManagerSheet.h"

#include "Base/Theme.h"
#include "TextProcessing/DictionaryFormats.h"
#include "UI/Kit/ListScreenWidgets.h"
#include "UI/MainWindow/Library/LibraryMetadataManager.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QString inputStyle(int vertical)
{
    return QStringLiteral("background: %1; border: none; border-radius: 8px; padding: %2px 12px; color: %3;")
        .arg(Theme::themeInputBackground().name(), QString::number(vertical), Theme::themeTextPrimary().name());
}
}

QIcon TagManagerSheet::colorDot(const QColor& color, int size)
{
    QPixmap pixmap(QSize(size, size) * 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(pixmap.rect());
    p.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QMenu* TagManagerSheet::colorMenu(QWidget* parent, std::function<void(FileTagColor)> chosen)
{
    auto* menu = new QMenu(parent);
    for (FileTagColor c : FileTagColors::all()) {
        QAction* entry = menu->addAction(colorDot(FileTagColors::color(c)), FileTagColors::displayName(c));
        QObject::connect(entry, &QAction::triggered, parent, [chosen, c] { chosen(c); });
    }
    return menu;
}

// ---- a tag's row ----------------------------------------------------------------------------------

TagRow::TagRow(const FileTag& tag, std::function<void(const FileTag&)> onUpdate, std::function<void()> onDelete, QWidget* parent)
    : InlineEditRow(Qt::transparent, 8, QMargins(12, 8, 12, 8), 12, QStringLiteral("Tag"), 13, std::move(onDelete), parent), m_tag(tag),
      m_onUpdate(std::move(onUpdate))
{
    setObjectName(QStringLiteral("tagRow"));
    QWidget* display = displayPage();
    m_dot = new QLabel(display);
    m_dot->setFixedSize(12, 12);
    displayRow()->addWidget(m_dot);
    m_name = ScreenWidgets::text(QString(), Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), display);
    m_name->setWordWrap(false);
    m_name->setObjectName(QStringLiteral("tagName"));
    displayRow()->addWidget(m_name, 1);

    QWidget* edit = editPage();
    m_nameField = new QLineEdit(edit);
    m_nameField->setPlaceholderText(QStringLiteral("Name"));
    m_nameField->setAccessibleName(QStringLiteral("Name"));
    m_nameField->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(inputStyle(4)));
    editRow()->addWidget(m_nameField, 1);
    m_colorMenu = new QToolButton(edit);
    m_colorMenu->setAutoRaise(true);
    m_colorMenu->setPopupMode(QToolButton::InstantPopup);
    m_colorMenu->setIconSize(QSize(20, 20));
    m_colorMenu->setToolTip(QStringLiteral("Tag Colour"));
    m_colorMenu->setAccessibleName(QStringLiteral("Tag Colour"));
    m_colorMenu->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    m_colorMenu->setMenu(TagManagerSheet::colorMenu(m_colorMenu, [this](FileTagColor c) { setEditedColor(c); }));
    editRow()->addWidget(m_colorMenu);
    finishPages();
}

void TagRow::setTag(const FileTag& tag)
{
    m_tag = tag;
    refresh();
}

void TagRow::setEditedColor(FileTagColor color)
{
    m_editedColor = color;
    m_colorMenu->setIcon(TagManagerSheet::colorDot(FileTagColors::color(color), 20));
}

void TagRow::showRecord()
{
    m_dot->setPixmap(TagManagerSheet::colorDot(FileTagColors::color(m_tag.color())).pixmap(12, 12));
    m_name->setText(m_tag.name);
    // The stack takes the height of the mode it shows.
    for (int i = 0; i < pages()->count(); ++i)
        pages()->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == (isEditing() ? 1 : 0) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
}

QWidget* TagRow::fillEditor()
{
    m_nameField->setText(m_tag.name);
    setEditedColor(FileTagColors::fromRaw(m_tag.colorName).value_or(FileTagColor::blue));
    return m_nameField;
}

void TagRow::commitEditor()
{
    FileTag edited = m_tag;
    edited.name = DictionaryFormats::trimmed(m_nameField->text());
    edited.colorName = FileTagColors::rawValue(m_editedColor);
    if (m_onUpdate)
        m_onUpdate(edited);
}

// ---- the sheet ------------------------------------------------------------------------------------

TagManagerSheet::TagManagerSheet(LibraryMetadataManager& metadataManager, QWidget* parent) : QDialog(parent), m_store(metadataManager)
{
    setWindowTitle(QStringLiteral("Manage Tags"));
    setObjectName(QStringLiteral("tagManagerSheet"));
    setFixedSize(400, 500);
    ListScreen::fillWithBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new Card(this, Theme::themeSurface(), QColor(), 0);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(16, 12, 16, 12);
    auto* title = ScreenWidgets::text(QStringLiteral("Manage Tags"), Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), header);
    title->setWordWrap(false);
    hh->addWidget(title);
    hh->addStretch();
    auto* done = new QPushButton(QStringLiteral("Done"), header);
    done->setAutoDefault(false);
    done->setFlat(true);
    done->setCursor(Qt::PointingHandCursor);
    done->setStyleSheet(ListScreen::textButtonStyle(Color::accent()));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    hh->addWidget(done);
    column->addWidget(header);
    column->addWidget(ScreenWidgets::line(this));

    // Create.
    auto* create = new QWidget(this);
    auto* cv = new QVBoxLayout(create);
    cv->setContentsMargins(16, 16, 16, 16);
    cv->setSpacing(12);
    auto* createTitle = ScreenWidgets::text(QStringLiteral("Create New Tag"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), create);
    createTitle->setWordWrap(false);
    cv->addWidget(createTitle);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_newName = new QLineEdit(create);
    m_newName->setPlaceholderText(QStringLiteral("Tag name"));
    m_newName->setAccessibleName(QStringLiteral("Tag name"));
    m_newName->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(inputStyle(8)));
    row->addWidget(m_newName, 1);
    m_newColorButton = new QToolButton(create);
    m_newColorButton->setPopupMode(QToolButton::InstantPopup);
    m_newColorButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newColorButton->setToolTip(QStringLiteral("Colour of the new tag"));
    m_newColorButton->setAccessibleName(QStringLiteral("Colour of the new tag"));
    m_newColorButton->setStyleSheet(QStringLiteral("QToolButton { %1 } QToolButton::menu-indicator { image: none; }").arg(inputStyle(8)));
    m_newColorButton->setMenu(colorMenu(m_newColorButton, [this](FileTagColor c) { setNewTagColor(c); }));
    row->addWidget(m_newColorButton);
    m_add = new SymbolToolButton(QStringLiteral("plus.circle.fill"), Color::accent(), 20, QStringLiteral("Create Tag"), create);
    connect(m_add, &QToolButton::clicked, this, &TagManagerSheet::createTag);
    row->addWidget(m_add);
    cv->addLayout(row);
    column->addWidget(create);
    column->addWidget(ScreenWidgets::line(this));

    // The list.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listHost = new QWidget(scroll);
    auto* lv = new QVBoxLayout(listHost);
    lv->setContentsMargins(16, 16, 16, 16);
    lv->setSpacing(12);
    m_notice = ScreenWidgets::text(m_store.loadNotice(), Theme::font(12, QFont::Medium), Theme::themeWarning(), listHost);
    m_notice->setObjectName(QStringLiteral("tagFileNotice"));
    m_notice->setVisible(!m_store.loadNotice().isEmpty());
    lv->addWidget(m_notice);
    auto* yours = ScreenWidgets::text(QStringLiteral("Your Tags"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), listHost);
    yours->setWordWrap(false);
    lv->addWidget(yours);
    m_list = new QVBoxLayout;
    m_list->setSpacing(12);
    lv->addLayout(m_list);
    m_empty = new QWidget(listHost);
    auto* ev = new QVBoxLayout(m_empty);
    ev->setContentsMargins(0, 32, 0, 32);
    ev->setSpacing(12);
    ev->addWidget(ScreenWidgets::symbol(QStringLiteral("tag"), Theme::themeTextTertiary(), 40, m_empty), 0, Qt::AlignHCenter);
    auto* none = ScreenWidgets::text(QStringLiteral("No tags yet"), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), m_empty);
    none->setAlignment(Qt::AlignHCenter);
    ev->addWidget(none);
    auto* hint = ScreenWidgets::text(QStringLiteral("Create tags to organize your files"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), m_empty);
    hint->setAlignment(Qt::AlignHCenter);
    ev->addWidget(hint);
    lv->addWidget(m_empty);
    lv->addStretch();
    scroll->setWidget(listHost);
    column->addWidget(scroll, 1);

    connect(m_newName, &QLineEdit::textChanged, this, &TagManagerSheet::updateAddButton);
    connect(&m_store, &LibraryMetadataManager::tagsChanged, this, &TagManagerSheet::syncRows);
    setNewTagColor(FileTagColor::blue);
    updateAddButton();
    syncRows();
}

void TagManagerSheet::setNewTagColor(FileTagColor color)
{
    m_newColor = color;
    m_newColorButton->setIcon(colorDot(FileTagColors::color(color)));
    m_newColorButton->setText(QStringLiteral("▾"));
}

void TagManagerSheet::updateAddButton()
{
    const bool ready = !DictionaryFormats::trimmed(m_newName->text()).isEmpty();
    m_add->setEnabled(ready);
    m_add->setToolTip(ready ? QStringLiteral("Create Tag") : QStringLiteral("Type a name for the new tag first"));
}

void TagManagerSheet::createTag()
{
    const QString name = DictionaryFormats::trimmed(m_newName->text());
    if (name.isEmpty())
        return;
    m_store.appendTag(FileTag{QUuid::createUuid(), name, FileTagColors::rawValue(m_newColor)});
    m_newName->clear();
}

QList<TagRow*> TagManagerSheet::rows() const
{
    QList<TagRow*> out;
    for (const FileTag& tag : m_store.tags())
        if (TagRow* r = m_rows.value(tag.id))
            out.append(r);
    return out;
}

bool TagManagerSheet::showsEmptyState() const { return !m_empty->isHidden(); }

void TagManagerSheet::syncRows()
{
    // Rows of tags that stay keep their state (an open edit, its typed name).
    QSet<QUuid> present;
    for (const FileTag& tag : m_store.tags())
        present.insert(tag.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!present.contains(it.key())) {
            it.value()->deleteLater();
            it.value()->hide();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    int position = 0;
    for (const FileTag& tag : m_store.tags()) {
        TagRow* r = m_rows.value(tag.id);
        if (!r) {
            const QUuid id = tag.id;
            r = new TagRow(
                tag, [this](const FileTag& edited) { m_store.updateTag(edited); }, [this, id] { m_store.deleteTag(id); }, this);
            m_rows.insert(id, r);
        } else {
            r->setTag(tag);
            m_list->removeWidget(r);
        }
        m_list->insertWidget(position++, r);
    }
    m_empty->setVisible(m_store.tags().isEmpty());
}

#include "moc_TagManagerSheet.cpp"
