#include "UI/Settings/TagsSettingsTab.h"

#include "Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SettingsTable.h"

#include <QHBoxLayout>
#include <QPushButton>

QStringList TagsSettingsPlaceholder::withTag(QStringList tags, const QString& name)
{
    const QString tag = name.trimmed();
    if (tag.isEmpty() || tags.contains(tag, Qt::CaseInsensitive))
        return tags;
    tags.append(tag);
    return tags;
}

QString TagsSettingsPlaceholder::autoTaggingCaption()
{
    return QStringLiteral("Quorvel does not tag transcriptions by their content yet: tag a note yourself in the Notes tab.");
}

TagsSettingsPlaceholder::TagsSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Tags"), parent), m_store(context.settings)
{
    QVBoxLayout* manage = section(QStringLiteral("Tag Management"));
    // The list is a setting of this computer only: it is not among the keys of the sync file.
    caption(manage, QStringLiteral("Tags help you organize transcriptions. The tags you add here are offered when you tag a note in the "
                                   "Notes tab; they are kept on this computer and do not sync to your other computers."));
    auto* line = new QHBoxLayout;
    m_field = new QLineEdit(manage->parentWidget());
    m_field->setObjectName(QStringLiteral("newTag"));
    m_field->setPlaceholderText(QStringLiteral("New tag name"));
    line->addWidget(m_field, 1);
    m_add = new QPushButton(QStringLiteral("Add"), manage->parentWidget());
    line->addWidget(m_add);
    manage->addLayout(line);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_add->setEnabled(!t.isEmpty());
        m_add->setToolTip(t.isEmpty() ? QStringLiteral("Type a tag name first.") : QString());
    });
    connect(m_field, &QLineEdit::returnPressed, this, &TagsSettingsPlaceholder::addTag);
    connect(m_add, &QPushButton::clicked, this, &TagsSettingsPlaceholder::addTag);
    m_add->setEnabled(false);
    m_add->setToolTip(QStringLiteral("Type a tag name first."));
    auto* listHost = new QWidget(manage->parentWidget());
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    manage->addWidget(listHost);
    follow(Settings::transcriptionTags, this, [this] { rebuildList(); });

    QVBoxLayout* autoTag = section(QStringLiteral("Auto-Tagging"));
    // Nothing tags a transcription by its content yet: the tab says so instead of pointing to a switch.
    caption(autoTag, autoTaggingCaption());
    finish();
}

void TagsSettingsPlaceholder::addTag()
{
    if (m_field->text().isEmpty())
        return;
    const QStringList tags = m_store.value(Settings::transcriptionTags);
    const QStringList updated = withTag(tags, m_field->text());
    if (updated != tags)
        m_store.set(Settings::transcriptionTags, updated);
    m_field->clear();
}

void TagsSettingsPlaceholder::rebuildList()
{
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QStringList tags = m_store.value(Settings::transcriptionTags);
    QWidget* host = m_list->parentWidget();
    if (tags.isEmpty())
        m_list->addWidget(ScreenWidgets::text(QStringLiteral("No tags yet."), Theme::font(12, QFont::Normal), Theme::themeTextTertiary(), host));
    for (const QString& tag : tags) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("tag:") + tag);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(ScreenWidgets::symbol(QStringLiteral("tag.fill"), Color::accent(m_store), 12, row));
        line->addWidget(ScreenWidgets::text(tag, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), row), 1);
        auto* remove = new QPushButton(QStringLiteral("Remove"), row);
        connect(remove, &QPushButton::clicked, this, [this, tag] {
            QStringList list = m_store.value(Settings::transcriptionTags);
            list.removeAll(tag);
            m_store.set(Settings::transcriptionTags, list);
        });
        line->addWidget(remove);
        m_list->addWidget(row);
    }
}

#include "moc_TagsSettingsTab.cpp"
