#include "UI/MainWindow/Dictionary/DictionaryView.h"

#include "Base/Theme.h"
#include "TextProcessing/DictionaryFormats.h"
#include "TextProcessing/DictionaryManager.h"
#include "UI/Kit/FlowLayout.h"
#include "UI/MainWindow/Dictionary/AddDictionaryEntrySheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
QString fieldStyle()
{
    return QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 8px; padding: 8px 12px; color: %2; }")
        .arg(Theme::themeInputBackground().name(), Theme::themeTextPrimary().name());
}

/// An example chip: the spoken form, an arrow and the written form on a capsule.
class ExampleChip : public QWidget {
public:
    ExampleChip(const DictionaryEntry& entry, QWidget* parent) : QWidget(parent)
    {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(4);
        auto* from = ScreenWidgets::text(entry.originalText, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), this);
        from->setWordWrap(false);
        h->addWidget(from);
        h->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.right"), Theme::themeTextTertiary(), 10, this));
        auto* to = ScreenWidgets::text(entry.correctedText, Theme::font(11, QFont::Normal), Theme::themeTextPrimary(), this);
        to->setWordWrap(false);
        h->addWidget(to);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(shape, Theme::themeSurface());
    }
};
}

// ---- an entry's row -------------------------------------------------------------------------------

DictionaryEntry DictionaryEntryRow::edited(const DictionaryEntry& entry, const QString& original, const QString& corrected)
{
    DictionaryEntry copy = entry;
    copy.originalText = DictionaryFormats::trimmed(original.toLower());
    copy.correctedText = DictionaryFormats::trimmed(corrected);
    return copy;
}

DictionaryEntryRow::DictionaryEntryRow(const DictionaryEntry& entry, std::function<void(const DictionaryEntry&)> onUpdate,
                                       std::function<void()> onDelete, QWidget* parent)
    : InlineEditRow(Theme::themeSurface(), 12, QMargins(12, 12, 12, 12), 16, QStringLiteral("Entry"), 14, std::move(onDelete), parent),
      m_entry(entry), m_onUpdate(std::move(onUpdate))
{
    setObjectName(QStringLiteral("dictionaryEntryRow"));
    m_toggle = new ToggleSwitch(QString(), card());
    m_toggle->setAccessibleName(QStringLiteral("Use this correction"));
    m_toggle->setToolTip(QStringLiteral("Use this correction"));
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        DictionaryEntry copy = m_entry;
        copy.isEnabled = on;
        if (m_onUpdate)
            m_onUpdate(copy);
    });
    cardRow()->addWidget(m_toggle);

    QWidget* display = displayPage();
    m_original = ScreenWidgets::elided(QString(), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), display);
    m_original->setObjectName(QStringLiteral("originalText"));
    displayRow()->addWidget(m_original);
    displayRow()->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.right"), Theme::themeTextTertiary(), 14, display));
    m_corrected = ScreenWidgets::elided(QString(), Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), display);
    m_corrected->setObjectName(QStringLiteral("correctedText"));
    displayRow()->addWidget(m_corrected);
    displayRow()->addStretch();

    QWidget* edit = editPage();
    m_originalField = new QLineEdit(edit);
    m_originalField->setPlaceholderText(QStringLiteral("Original"));
    m_originalField->setAccessibleName(QStringLiteral("Original"));
    m_originalField->setMaximumWidth(150);
    m_originalField->setStyleSheet(fieldStyle());
    editRow()->addWidget(m_originalField);
    editRow()->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.right"), Theme::themeTextTertiary(), 14, edit));
    m_correctedField = new QLineEdit(edit);
    m_correctedField->setPlaceholderText(QStringLiteral("Corrected"));
    m_correctedField->setAccessibleName(QStringLiteral("Corrected"));
    m_correctedField->setStyleSheet(fieldStyle());
    editRow()->addWidget(m_correctedField, 1);
    finishPages();
}

void DictionaryEntryRow::setEntry(const DictionaryEntry& entry)
{
    m_entry = entry;
    refresh();
}

void DictionaryEntryRow::showRecord()
{
    {
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(m_entry.isEnabled);
    }
    auto colour = [](QLabel* label, const QColor& c) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, c);
        label->setPalette(pal);
    };
    m_original->setFullText(m_entry.originalText);
    m_corrected->setFullText(m_entry.correctedText);
    colour(m_original, m_entry.isEnabled ? Theme::themeTextSecondary() : Theme::themeTextTertiary());
    colour(m_corrected, m_entry.isEnabled ? Theme::themeTextPrimary() : Theme::themeTextTertiary());
}

QWidget* DictionaryEntryRow::fillEditor()
{
    m_originalField->setText(m_entry.originalText);
    m_correctedField->setText(m_entry.correctedText);
    return m_originalField;
}

void DictionaryEntryRow::commitEditor()
{
    if (m_onUpdate)
        m_onUpdate(edited(m_entry, m_originalField->text(), m_correctedField->text()));
}

// ---- the tab --------------------------------------------------------------------------------------

QList<DictionaryEntry> DictionaryView::filteredEntries(const QList<DictionaryEntry>& entries, const QString& searchText)
{
    if (searchText.isEmpty())
        return entries;
    QList<DictionaryEntry> out;
    for (const DictionaryEntry& e : entries)
        if (e.originalText.contains(searchText, Qt::CaseInsensitive) || e.correctedText.contains(searchText, Qt::CaseInsensitive))
            out.append(e);
    return out;
}

DictionaryView::DictionaryView(DictionaryManager* manager, QWidget* parent)
    : RecordListScreen({QStringLiteral("Dictionary"), QStringLiteral("Search words..."), QStringLiteral("No matching entries"),
                        QStringLiteral("character.book.closed.fill"), QStringLiteral("No Dictionary Entries"),
                        QStringLiteral("Add custom words and corrections to improve transcription accuracy")},
                       parent),
      m_manager(manager ? *manager : DictionaryManager::shared())
{
    setObjectName(QStringLiteral("dictionaryView"));
    auto* banner = new ExamplesBanner(QStringLiteral("Speak Your Way"),
                                      QStringLiteral("Add personal terms, company names, or industry jargon. When you speak these words, "
                                                     "they'll be transcribed correctly."),
                                      this);
    auto* chips = new QWidget(banner);
    auto* flow = new FlowLayout(12, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const DictionaryEntry& example : DictionaryEntry::examples())
        flow->addWidget(new ExampleChip(example, chips));
    banner->body()->addWidget(chips);
    setBanner(banner);
    connect(addButton(), &QPushButton::clicked, this, &DictionaryView::showAddSheet);
    connect(&m_manager, &DictionaryManager::entriesChanged, this, &DictionaryView::refresh);
    refresh();
}

QList<DictionaryEntryRow*> DictionaryView::rows() const { return rowsAs<DictionaryEntryRow>(); }

void DictionaryView::refresh()
{
    showStoreRecords<DictionaryEntryRow, DictionaryEntry>(
        filteredEntries(m_manager.entries(), searchText()), m_manager.entries().isEmpty(),
        [this](const DictionaryEntry& changed) { m_manager.updateEntry(changed); }, [this](const DictionaryEntry& entry) { m_manager.deleteEntry(entry); },
        &DictionaryEntryRow::setEntry);
}

void DictionaryView::showAddSheet()
{
    ListScreen::presentOnce(m_sheet, [this] {
        return new AddDictionaryEntrySheet([this](const DictionaryEntry& entry) { m_manager.addEntry(entry); }, window());
    });
}

AddDictionaryEntrySheet* DictionaryView::addSheet() const { return m_sheet; }

#include "moc_DictionaryView.cpp"
