#include "UI/Subtitles/SubtitleDetailView.h"

#include "Base/Theme.h"
#include "Subtitles/SubtitleGenerator.h"
#include "Subtitles/SubtitleStorage.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
/// One segment: its time, its text in an editor that saves when editing ends, and a delete button.
class SegmentRow : public QWidget {
public:
    SegmentRow(const TranscriptionSegment& s, std::function<void(QString)> edited, std::function<void()> removed, QWidget* parent)
        : QWidget(parent)
    {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(8, 4, 8, 4);
        auto* time = ScreenWidgets::text(SubtitleExport::timeText(s.startTime) + QStringLiteral(" → ") + SubtitleExport::timeText(s.endTime),
                                         Theme::themeMonoSmall(), Theme::themeTextSecondary(), this);
        time->setFixedWidth(210);
        h->addWidget(time);
        auto* text = new QLineEdit(s.text, this);
        text->setAccessibleName(QStringLiteral("Subtitle text"));
        text->setFrame(false);
        connect(text, &QLineEdit::editingFinished, this, [text, edited] { edited(text->text()); });
        h->addWidget(text, 1);
        auto* del = new QToolButton(this);
        del->setText(QStringLiteral("Delete"));
        del->setToolTip(QStringLiteral("Delete segment"));
        del->setAutoRaise(true);
        connect(del, &QToolButton::clicked, this, [removed] { removed(); });
        h->addWidget(del);
    }
};
}

SubtitleDetailView::SubtitleDetailView(SubtitleStorage& storage, SubtitleGenerator* generator, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_generator(generator)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 20);
    root->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    m_title = new QLineEdit(this);
    m_title->setPlaceholderText(QStringLiteral("Subtitle title"));
    m_title->setAccessibleName(QStringLiteral("Edit project title"));
    m_title->setFont(Theme::themeTitle2());
    m_title->setFrame(false);
    connect(m_title, &QLineEdit::editingFinished, this, [this] { commitTitle(m_title->text()); });
    titles->addWidget(m_title);
    m_info = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeTextSecondary(), this);
    titles->addWidget(m_info);
    header->addLayout(titles, 1);
    auto* del = new StyledButton(QStringLiteral("Delete project"), SecondaryButtonStyle{}, this);
    connect(del, &QPushButton::clicked, this, &SubtitleDetailView::deleteProject);
    header->addWidget(del, 0, Qt::AlignTop);
    root->addLayout(header);
    root->addWidget(ScreenWidgets::line(this));

    m_body = new QStackedWidget(this);
    m_processing = new QWidget(this);
    auto* pv = new QVBoxLayout(m_processing);
    pv->addStretch();
    pv->addWidget(ScreenWidgets::text(QStringLiteral("Generating subtitles..."), Theme::themeHeadline(), Theme::themeTextPrimary(), m_processing), 0,
                  Qt::AlignHCenter);
    m_progress = new QProgressBar(m_processing);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(360);
    pv->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_percent = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeTextSecondary(), m_processing);
    pv->addWidget(m_percent, 0, Qt::AlignHCenter);
    m_progressText = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeTextTertiary(), m_processing);
    pv->addWidget(m_progressText, 0, Qt::AlignHCenter);
    pv->addStretch();
    m_segments = new QListWidget(this);
    m_segments->setSelectionMode(QAbstractItemView::NoSelection);
    m_empty = ScreenWidgets::text(QStringLiteral("No segments\nThis project has no subtitle segments"), Theme::themeBody(), Theme::themeTextSecondary(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_processing);
    m_body->addWidget(m_segments);
    m_body->addWidget(m_empty);
    root->addWidget(m_body, 1);

    auto* bar = new QHBoxLayout;
    bar->addWidget(ScreenWidgets::text(QStringLiteral("Format"), Theme::themeCaption(), Theme::themeTextSecondary(), this));
    m_formats = new QComboBox(this);
    for (SubtitleFormat f : SubtitleFormats::all())
        m_formats->addItem(SubtitleFormats::rawValue(f));
    connect(m_formats, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_format = SubtitleFormats::all().value(i);
    });
    bar->addWidget(m_formats);
    bar->addStretch();
    m_export = new StyledButton(QStringLiteral("Export"), PrimaryButtonStyle{}, this);
    connect(m_export, &QPushButton::clicked, this, &SubtitleDetailView::exportSubtitles);
    bar->addWidget(m_export);
    root->addLayout(bar);

    connect(&m_storage, &SubtitleStorage::projectsChanged, this, &SubtitleDetailView::refresh);
    if (m_generator)
        connect(m_generator, &SubtitleGenerator::changed, this, &SubtitleDetailView::refresh);
}

std::optional<SubtitleProject> SubtitleDetailView::current() const { return m_storage.project(m_id); }

QString SubtitleDetailView::emptyText() const { return m_empty->text(); }

void SubtitleDetailView::setProject(const QUuid& id)
{
    m_id = id;
    refresh();
}

void SubtitleDetailView::setFormat(SubtitleFormat format)
{
    m_format = format;
    m_formats->setCurrentIndex(int(SubtitleFormats::all().indexOf(format)));
}

void SubtitleDetailView::store(const SubtitleProject& project) { m_storage.update(project); }

void SubtitleDetailView::refresh()
{
    const auto p = current();
    if (!p)
        return;
    if (!m_title->hasFocus())
        m_title->setText(p->title);
    m_info->setText(QStringLiteral("%1  •  %2  •  %3 segments  •  %4")
                        .arg(p->sourceName(), p->formattedDuration())
                        .arg(p->segments.size())
                        .arg(QLocale().toString(p->createdAt.toLocalTime(), QLocale::ShortFormat)));
    const bool processing = p->processingState == SubtitleProject::ProcessingState::processing;
    if (processing) {
        const double progress = m_generator && m_generator->isProcessing() ? m_generator->progress() : p->processingProgress;
        m_progress->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
        m_percent->setText(QStringLiteral("%1%").arg(int(progress * 100)));
        m_progressText->setText(m_generator ? m_generator->statusMessage() : p->processingStatus);
        m_body->setCurrentWidget(m_processing);
    } else if (p->segments.isEmpty()) {
        // A failed run says why and what to do here, not only in the Debug Console.
        const bool failed = p->processingState == SubtitleProject::ProcessingState::failed;
        m_empty->setText(failed ? QStringLiteral("No subtitles were made\n%1")
                                      .arg(p->processingStatus.isEmpty() ? QStringLiteral("The file could not be transcribed.") : p->processingStatus)
                                : QStringLiteral("No segments\nThis project has no subtitle segments"));
        m_empty->setWordWrap(true);
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_segments);
        // Rebuild only when the rows differ (an edit in progress keeps its editor).
        if (m_segments->count() != p->segments.size() || m_segments->property("project").toUuid() != p->id
            || m_segments->property("stamp").toString() != SubtitleExport::srtText(*p)) {
            m_segments->clear();
            m_segments->setProperty("project", p->id);
            m_segments->setProperty("stamp", SubtitleExport::srtText(*p));
            for (int i = 0; i < p->segments.size(); ++i) {
                auto* item = new QListWidgetItem(m_segments);
                auto* row = new SegmentRow(p->segments[i], [this, i](const QString& text) { editSegment(i, text); },
                                           [this, i] { deleteSegment(i); }, m_segments);
                item->setSizeHint(row->sizeHint());
                m_segments->setItemWidget(item, row);
            }
        }
    }
    m_export->setEnabled(!processing && !p->segments.isEmpty());
}

void SubtitleDetailView::commitTitle(const QString& title)
{
    auto p = current();
    if (!p || title == p->title)
        return;
    p->title = title;
    store(*p);
}

void SubtitleDetailView::editSegment(int index, const QString& text)
{
    auto p = current();
    if (!p || index < 0 || index >= p->segments.size() || p->segments[index].text == text)
        return;
    p->segments[index].text = text;
    store(*p);
}

void SubtitleDetailView::deleteSegment(int index)
{
    auto p = current();
    if (!p || index < 0 || index >= p->segments.size())
        return;
    p->segments.removeAt(index);
    store(*p);
}

void SubtitleDetailView::deleteProject()
{
    auto p = current();
    if (!p)
        return;
    if (confirmDelete && !confirmDelete())
        return;
    m_storage.remove(*p);
    if (onDeleted)
        onDeleted();
}

void SubtitleDetailView::exportSubtitles()
{
    const auto p = current();
    if (!p)
        return;
    SubtitleExport::exportProject(*p, m_format, choosePath, reveal);
}

#include "moc_SubtitleDetailView.cpp"
