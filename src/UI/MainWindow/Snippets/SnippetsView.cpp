#include "UI/MainWindow/Snippets/SnippetsView.h"

#include "Base/Theme.h"
#include "TextProcessing/SnippetManager.h"
#include "UI/MainWindow/Snippets/SnippetEditorSheets.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
QFont monoFont(qreal points) { return Theme::font(points, QFont::Normal, Theme::FontDesign::Monospaced); }

void colour(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

/// One example of the banner: the dot-phrase chip, the trigger chip, an arrow and the content.
QWidget* exampleRow(const Snippet& example, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    const QMargins padding(12, 8, 12, 8);
    if (!example.dotPhrase.isEmpty())
        h->addWidget(new Capsule(example.dotPhrase, monoFont(11), Color::accent(), Theme::themeSurface(), padding, 8, row));
    h->addWidget(new Capsule(example.voiceTrigger, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), Theme::themeSurface(), padding, 8, row));
    h->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.right"), Theme::themeTextTertiary(), 10, row));
    auto* content = new Capsule(example.content, Theme::font(11, QFont::Normal), Theme::themeTextPrimary(), Theme::themeSurface(), padding, 8, row);
    h->addWidget(content);
    h->addStretch();
    return row;
}
}

// ---- a snippet's row ------------------------------------------------------------------------------

QString SnippetRow::rowTitle(const Snippet& s)
{
    if (!s.title.isEmpty())
        return s.title;
    if (!s.voiceTrigger.isEmpty())
        return s.voiceTrigger;
    return s.dotPhrase;
}

SnippetRow::SnippetRow(const Snippet& snippet, std::function<void(const Snippet&)> onUpdate, std::function<void()> onDelete, QWidget* parent)
    : HoverRow(Theme::themeSurface(), 12, QMargins(12, 12, 12, 12), 16, parent), m_snippet(snippet), m_onUpdate(std::move(onUpdate))
{
    setObjectName(QStringLiteral("snippetRow"));
    QHBoxLayout* h = cardRow();
    QWidget* host = card();
    m_toggle = new ToggleSwitch(QString(), host);
    m_toggle->setAccessibleName(QStringLiteral("Use this snippet"));
    m_toggle->setToolTip(QStringLiteral("Use this snippet"));
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        Snippet copy = m_snippet;
        copy.isEnabled = on;
        if (m_onUpdate)
            m_onUpdate(copy);
    });
    h->addWidget(m_toggle, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_title = ScreenWidgets::elided(QString(), Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), host);
    m_title->setObjectName(QStringLiteral("snippetTitle"));
    names->addWidget(m_title);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QColor accent = Color::accent();
    m_dotChip = new Capsule(QString(), Theme::font(12, QFont::Medium, Theme::FontDesign::Monospaced), accent, ScreenWidgets::withAlpha(accent, 0.15),
                            QMargins(8, 2, 8, 2), 6, host);
    m_triggerChip = new Capsule(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), Theme::themeInputBackground(), QMargins(8, 2, 8, 2), 6, host);
    chips->addWidget(m_dotChip);
    chips->addWidget(m_triggerChip);
    chips->addStretch();
    names->addLayout(chips);
    h->addLayout(names, 2);
    h->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.right"), Theme::themeTextTertiary(), 14, host), 0, Qt::AlignVCenter);
    m_content = new LineClampLabel(QString(), 1, host);
    m_content->setObjectName(QStringLiteral("snippetContent"));
    m_content->setFont(Theme::font(14, QFont::Normal));
    h->addWidget(m_content, 3, Qt::AlignVCenter);

    m_expand = hoverButton(QStringLiteral("chevron.down"), Theme::themeTextSecondary(), 14, QStringLiteral("Show All"), [this] { setExpanded(!m_expanded); },
                           host);
    m_edit = hoverButton(QStringLiteral("pencil"), accent, 14, QStringLiteral("Edit Snippet"), [this] { showEditSheet(); }, host);
    m_delete = hoverButton(QStringLiteral("trash"), Theme::themeError(), 14, QStringLiteral("Delete Snippet"), std::move(onDelete), host);
    for (SymbolToolButton* b : {m_expand, m_edit, m_delete})
        h->addWidget(b, 0, Qt::AlignVCenter);
    refresh();
}

void SnippetRow::setSnippet(const Snippet& snippet)
{
    m_snippet = snippet;
    refresh();
}

void SnippetRow::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

void SnippetRow::refresh()
{
    {
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(m_snippet.isEnabled);
    }
    const bool on = m_snippet.isEnabled;
    m_title->setFullText(rowTitle(m_snippet));
    colour(m_title, on ? Theme::themeTextPrimary() : Theme::themeTextTertiary());
    m_dotChip->setText(m_snippet.dotPhrase);
    m_dotChip->setVisible(!m_snippet.dotPhrase.isEmpty());
    m_triggerChip->setText(m_snippet.voiceTrigger);
    m_triggerChip->setVisible(!m_snippet.voiceTrigger.isEmpty());
    m_content->setFullText(m_snippet.content);
    m_content->setMaxLines(m_expanded ? 0 : 1);
    colour(m_content, on ? Theme::themeTextSecondary() : Theme::themeTextTertiary());
    m_expand->setSymbol(m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), Theme::themeTextSecondary());
    m_expand->setToolTip(m_expanded ? QStringLiteral("Show Less") : QStringLiteral("Show All"));
    m_expand->setAccessibleName(m_expand->toolTip());
    for (SymbolToolButton* b : {m_expand, m_edit, m_delete})
        b->setVisible(isHovered());
}

void SnippetRow::showEditSheet()
{
    ListScreen::presentOnce(m_sheet, [this] {
        return new EditSnippetSheet(m_snippet, [this](const Snippet& s) {
            if (m_onUpdate)
                m_onUpdate(s);
        }, window());
    });
}

// ---- the tab --------------------------------------------------------------------------------------

QList<Snippet> SnippetsView::filteredSnippets(const QList<Snippet>& snippets, const QString& searchText)
{
    if (searchText.isEmpty())
        return snippets;
    QList<Snippet> out;
    for (const Snippet& s : snippets)
        if (s.title.contains(searchText, Qt::CaseInsensitive) || s.voiceTrigger.contains(searchText, Qt::CaseInsensitive)
            || s.dotPhrase.contains(searchText, Qt::CaseInsensitive) || s.content.contains(searchText, Qt::CaseInsensitive))
            out.append(s);
    return out;
}

SnippetsView::SnippetsView(SnippetManager* manager, QWidget* parent)
    : RecordListScreen({QStringLiteral("Snippets"), QStringLiteral("Search snippets..."), QStringLiteral("No matching snippets"),
                        QStringLiteral("text.insert"), QStringLiteral("No Snippets Yet"),
                        QStringLiteral("Save text shortcuts for things you type often—emails, links, addresses")},
                       parent),
      m_manager(manager ? *manager : SnippetManager::shared())
{
    setObjectName(QStringLiteral("snippetsView"));
    auto* banner = new ExamplesBanner(QStringLiteral("Stop Retyping"),
                                      QStringLiteral("Save shortcuts you can trigger by voice or by typing a dot phrase (e.g. .sig). Use voice "
                                                     "phrases like \"add my...\" to avoid accidental triggers."),
                                      this);
    auto* examples = new QVBoxLayout;
    examples->setSpacing(12);
    for (qsizetype i = 0; i < 3 && i < Snippet::examples().size(); ++i)
        examples->addWidget(exampleRow(Snippet::examples()[i], banner));
    banner->body()->addLayout(examples);
    setBanner(banner);
    connect(addButton(), &QPushButton::clicked, this, &SnippetsView::showAddSheet);
    connect(&m_manager, &SnippetManager::snippetsChanged, this, &SnippetsView::refresh);
    refresh();
}

QList<SnippetRow*> SnippetsView::rows() const { return rowsAs<SnippetRow>(); }

void SnippetsView::refresh()
{
    showStoreRecords<SnippetRow, Snippet>(
        filteredSnippets(m_manager.snippets(), searchText()), m_manager.snippets().isEmpty(),
        [this](const Snippet& changed) { m_manager.updateSnippet(changed); }, [this](const Snippet& snippet) { m_manager.deleteSnippet(snippet); },
        &SnippetRow::setSnippet);
}

void SnippetsView::showAddSheet()
{
    ListScreen::presentOnce(m_sheet, [this] { return new AddSnippetSheet([this](const Snippet& s) { m_manager.addSnippet(s); }, window()); });
}

EditSnippetSheet* SnippetRow::editSheet() const { return m_sheet; }
AddSnippetSheet* SnippetsView::addSheet() const { return m_sheet; }

#include "moc_SnippetsView.cpp"
