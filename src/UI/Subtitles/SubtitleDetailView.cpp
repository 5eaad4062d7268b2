#include "UI/Subtitles/SubtitleDetailView.h"

#include "Base/CountText.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/FileManagerReveal.h"
#include "Subtitles/SubtitleGenerator.h"
#include "Subtitles/SubtitleStorage.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SymbolWidgets.h"

#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QColor faded() { return ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.6); }

/// A text that wraps to show itself whole and acts as a button without chrome.
class TextButton : public QLabel {
public:
    TextButton(const QString& accessible, std::function<void()> pressed, QWidget* parent) : QLabel(parent), m_pressed(std::move(pressed))
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(accessible);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_pressed)
            m_pressed();
    }

private:
    std::function<void()> m_pressed;
};

/// A symbol with a caption beside it, in the info row.
QWidget* iconLabel(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(ScreenWidgets::symbol(symbol, faded(), 12, box));
    row->addWidget(ScreenWidgets::text(text, Theme::font(12, QFont::Medium), faded(), box));
    return box;
}

/// One segment: its start above its end time, its text (whole, or a field while edited), and
/// the edit (or save) and delete buttons.
class SegmentRow : public QWidget {
public:
    struct Actions {
        std::function<void()> edit;
        std::function<void(QString)> save;
        std::function<void()> remove;
    };

    SegmentRow(const TranscriptionSegment& s, bool editing, Actions actions, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("segmentRow"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(16, 12, 16, 12);
        h->setSpacing(16);
        auto* times = new QWidget(this);
        const QFont mono = Theme::font(11, QFont::Normal, Theme::FontDesign::Monospaced);
        const QString start = SubtitleDetailView::timeText(s.startTime), end = SubtitleDetailView::timeText(s.endTime);
        // 70 points, or what the times need in this font ("123:04.50" is wider).
        const QFontMetrics digits(mono);
        times->setFixedWidth(std::max({70, digits.horizontalAdvance(start), digits.horizontalAdvance(end)}));
        auto* tv = new QVBoxLayout(times);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(2);
        for (auto [text, colour] : {std::pair{start, Color::accent()}, std::pair{end, faded()}}) {
            QLabel* time = ScreenWidgets::text(text, mono, colour, times);
            time->setObjectName(QStringLiteral("segmentTime"));
            time->setWordWrap(false);
            tv->addWidget(time);
        }
        h->addWidget(times, 0, Qt::AlignVCenter);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        if (editing) {
            auto* field = new QLineEdit(s.text, this);
            field->setObjectName(QStringLiteral("segmentField"));
            field->setPlaceholderText(QStringLiteral("Subtitle text"));
            field->setAccessibleName(QStringLiteral("Subtitle text"));
            field->setFrame(false);
            field->setFont(Theme::font(14, QFont::Normal));
            field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 8px; padding: 8px; }").arg(Theme::themeBackground().name()));
            connect(field, &QLineEdit::returnPressed, this, [field, save = actions.save] { save(field->text()); });
            h->addWidget(field, 1);
            auto* done = new SymbolButton(QStringLiteral("checkmark.circle.fill"), [] { return ScreenWidgets::green(); }, 16, this);
            done->setAccessibleName(QStringLiteral("Save changes"));
            done->setToolTip(QStringLiteral("Save changes"));
            connect(done, &QAbstractButton::clicked, this, [field, save = actions.save] { save(field->text()); });
            buttons->addWidget(done);
            QMetaObject::invokeMethod(field, [field] { field->setFocus(); }, Qt::QueuedConnection);
        } else {
            auto* text = new TextButton(QStringLiteral("Edit segment text"), actions.edit, this);
            text->setObjectName(QStringLiteral("segmentText"));
            text->setText(s.text);
            text->setFont(Theme::font(14, QFont::Normal));
            h->addWidget(text, 1);
            auto* edit = new SymbolButton(QStringLiteral("pencil"), [] { return Theme::themeTextSecondary(); }, 14, this);
            edit->setAccessibleName(QStringLiteral("Edit segment"));
            edit->setToolTip(QStringLiteral("Edit segment"));
            connect(edit, &QAbstractButton::clicked, this, actions.edit);
            buttons->addWidget(edit);
        }
        auto* remove = new SymbolButton(QStringLiteral("trash"), [] { return Theme::themeError(); }, 14, this);
        remove->setAccessibleName(QStringLiteral("Delete segment"));
        remove->setToolTip(QStringLiteral("Delete segment"));
        connect(remove, &QAbstractButton::clicked, this, actions.remove);
        buttons->addWidget(remove);
        h->addLayout(buttons);
    }
};
}

SubtitleDetailView::SubtitleDetailView(SubtitleStorage& storage, SubtitleGenerator* generator, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_generator(generator)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    m_titleText = new TextButton(QStringLiteral("Edit project title"), [this] { setEditingTitle(true); }, this);
    m_titleText->setObjectName(QStringLiteral("projectTitle"));
    m_titleText->setFont(Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded));
    titles->addWidget(m_titleText);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("projectTitleField"));
    m_title->setPlaceholderText(QStringLiteral("Subtitle title"));
    m_title->setAccessibleName(QStringLiteral("Subtitle title"));
    m_title->setFont(Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded));
    m_title->setFrame(false);
    m_title->hide();
    connect(m_title, &QLineEdit::returnPressed, this, [this] {
        commitTitle(m_title->text());
        setEditingTitle(false);
    });
    titles->addWidget(m_title);
    m_info = new QWidget(this);
    auto* infoRow = new QHBoxLayout(m_info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(12);
    titles->addWidget(m_info);
    header->addLayout(titles, 1);
    auto* del = new StyledButton(QString(), SecondaryButtonStyle{}, this);
    del->setObjectName(QStringLiteral("deleteProject"));
    del->setIcon(Icons::symbol(QStringLiteral("trash"), Theme::themeTextPrimary()));
    del->setAccessibleName(QStringLiteral("Delete project"));
    del->setToolTip(QStringLiteral("Delete project"));
    connect(del, &QPushButton::clicked, this, &SubtitleDetailView::deleteProject);
    header->addWidget(del, 0, Qt::AlignTop);
    root->addLayout(header);
    root->addWidget(ScreenWidgets::line(this));

    m_body = new QStackedWidget(this);
    m_processing = new QWidget(this);
    auto* pv = new QVBoxLayout(m_processing);
    pv->setSpacing(24);
    pv->addStretch();
    m_progress = new QProgressBar(m_processing);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(300);
    m_progress->setMinimumWidth(200);
    pv->addWidget(m_progress, 0, Qt::AlignHCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    m_progressText = ScreenWidgets::text(QString(), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), m_processing);
    m_progressText->setWordWrap(true);
    m_progressText->setAlignment(Qt::AlignHCenter);
    words->addWidget(m_progressText);
    m_percent = ScreenWidgets::text(QString(), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Color::accent(), m_processing);
    words->addWidget(m_percent, 0, Qt::AlignHCenter);
    pv->addLayout(words);
    pv->addStretch();

    // The segments: a list on the control background, then the export bar.
    auto* listPage = new QWidget(this);
    auto* lv = new QVBoxLayout(listPage);
    lv->setContentsMargins(24, 16, 24, 0);
    lv->setSpacing(0);
    m_segments = new QScrollArea(listPage);
    m_segments->setObjectName(QStringLiteral("segments"));
    m_segments->setWidgetResizable(true);
    m_segments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_segments->setFrameShape(QFrame::NoFrame);
    auto* listCard = new Card(m_segments, Theme::themeSurface(), QColor(), 12);
    m_rows = listCard;
    m_rows->setObjectName(QStringLiteral("segmentRows"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 12, 0, 12);
    m_rowsLayout->setSpacing(12);
    m_rowsLayout->addStretch(1);
    m_segments->setWidget(m_rows);
    lv->addWidget(m_segments, 1);
    m_exportBar = new QWidget(listPage);
    auto* bar = new QHBoxLayout(m_exportBar);
    bar->setContentsMargins(0, 16, 0, 16);
    bar->setSpacing(16);
    auto* formatLabel = ScreenWidgets::text(QStringLiteral("Format"), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), m_exportBar);
    formatLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    bar->addWidget(formatLabel);
    m_formats = new QComboBox(m_exportBar);
    m_formats->setAccessibleName(QStringLiteral("Format"));
    for (SubtitleFormat f : SubtitleFormats::all())
        m_formats->addItem(SubtitleFormats::rawValue(f));
    connect(m_formats, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_format = SubtitleFormats::all().value(i);
    });
    bar->addWidget(m_formats);
    bar->addStretch();
    m_export = new StyledButton(QStringLiteral("Export"), PrimaryButtonStyle{}, m_exportBar);
    m_export->setIcon(Icons::symbol(QStringLiteral("square.and.arrow.up"), Color::accentContrastText()));
    connect(m_export, &QPushButton::clicked, this, &SubtitleDetailView::exportSubtitles);
    bar->addWidget(m_export);
    lv->addWidget(m_exportBar);
    m_saved = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeTextSecondary(), listPage);
    m_saved->setObjectName(QStringLiteral("savedTo"));
    m_saved->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_saved->setContentsMargins(16, 0, 16, 8);
    m_saved->hide();
    lv->addWidget(m_saved);

    m_emptyPage = new QWidget(this);
    auto* ev = new QVBoxLayout(m_emptyPage);
    ev->setSpacing(16);
    ev->addStretch();
    ev->addWidget(ScreenWidgets::symbol(QStringLiteral("text.quote"), faded(), 40, m_emptyPage), 0, Qt::AlignHCenter);
    m_emptyTitle = ScreenWidgets::text(QStringLiteral("No segments"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded),
                                       Theme::themeTextSecondary(), m_emptyPage);
    ev->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_empty = ScreenWidgets::text(QString(), Theme::font(14, QFont::Normal), faded(), m_emptyPage);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignHCenter);
    ev->addWidget(m_empty);
    ev->addStretch();

    m_body->addWidget(m_processing);
    m_body->addWidget(listPage);
    m_body->addWidget(m_emptyPage);
    root->addWidget(m_body, 1);

    connect(&m_storage, &SubtitleStorage::projectsChanged, this, &SubtitleDetailView::refresh);
    if (m_generator)
        connect(m_generator, &SubtitleGenerator::changed, this, &SubtitleDetailView::refresh);
}

std::optional<SubtitleProject> SubtitleDetailView::current() const { return m_storage.project(m_id); }

QString SubtitleDetailView::emptyText() const { return m_emptyTitle->text() + QLatin1Char('\n') + m_empty->text(); }

int SubtitleDetailView::segmentCount() const
{
    int shown = 0;
    for (QWidget* row : m_rows->findChildren<QWidget*>(QStringLiteral("segmentRow"), Qt::FindDirectChildrenOnly))
        shown += row->isHidden() ? 0 : 1; // rows of an earlier state go once control is back in the event loop
    return shown;
}

void SubtitleDetailView::setProject(const QUuid& id)
{
    if (id != m_id) {
        // A newly opened project starts with no field open, showing SRT.
        m_editingSegment.reset();
        setEditingTitle(false);
        setFormat(SubtitleFormat::srt);
    }
    m_id = id;
    refresh();
}

void SubtitleDetailView::setFormat(SubtitleFormat format)
{
    m_format = format;
    m_formats->setCurrentIndex(int(SubtitleFormats::all().indexOf(format)));
}

void SubtitleDetailView::setEditingTitle(bool editing)
{
    if (editing) {
        if (const auto p = current())
            m_title->setText(p->title);
        m_title->show();
        m_titleText->hide();
        m_title->setFocus();
        m_title->selectAll();
    } else {
        m_title->hide();
        m_titleText->show();
    }
}

void SubtitleDetailView::setEditingSegment(const std::optional<QUuid>& id)
{
    m_editingSegment = id;
    m_rowsStamp.clear();
    refresh();
}

void SubtitleDetailView::store(const SubtitleProject& project) { m_storage.update(project); }

void SubtitleDetailView::refresh()
{
    const auto p = current();
    if (!p)
        return;
    m_titleText->setText(p->title);
    QLayout* info = m_info->layout();
    while (QLayoutItem* item = info->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    info->addWidget(iconLabel(QStringLiteral("clock"), p->formattedDuration(), m_info));
    info->addWidget(iconLabel(QStringLiteral("text.quote"), CountText::of(p->segments.size(), QStringLiteral("segment"), QStringLiteral("segments")), m_info));
    info->addWidget(iconLabel(p->sourceType == SubtitleSourceType::live ? QStringLiteral("waveform") : QStringLiteral("film"), p->sourceName(), m_info));
    static_cast<QHBoxLayout*>(info)->addStretch(1);

    const bool processing = p->processingState == SubtitleProject::ProcessingState::processing;
    if (processing) {
        const double progress = m_generator && m_generator->isProcessing() ? m_generator->progress() : p->processingProgress;
        const QString status = m_generator && m_generator->isProcessing() ? m_generator->statusMessage() : p->processingStatus;
        m_progress->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
        m_percent->setText(QStringLiteral("%1%").arg(std::isfinite(progress) ? int(progress * 100) : 0));
        m_progressText->setText(status.isEmpty() ? QStringLiteral("Generating subtitles...") : status);
        m_body->setCurrentWidget(m_processing);
    } else if (p->segments.isEmpty()) {
        // A failed run says why and what to do here, not only in the Debug Console.
        const bool failed = p->processingState == SubtitleProject::ProcessingState::failed;
        m_emptyTitle->setText(failed ? QStringLiteral("No subtitles were made") : QStringLiteral("No segments"));
        m_empty->setText(failed ? (p->processingStatus.isEmpty() ? QStringLiteral("The file could not be transcribed.") : p->processingStatus)
                                : QStringLiteral("This project has no subtitle segments"));
        m_body->setCurrentWidget(m_emptyPage);
    } else {
        m_body->setCurrentWidget(m_segments->parentWidget());
        rebuildRows(*p);
    }
    m_export->setEnabled(!processing && !p->segments.isEmpty());
}

void SubtitleDetailView::rebuildRows(const SubtitleProject& p)
{
    // Rebuilt only when what they show changes, so an open field keeps what is typed in it.
    const QString stamp = p.id.toString() + SubtitleExport::srtText(p) + (m_editingSegment ? m_editingSegment->toString() : QString());
    if (stamp == m_rowsStamp)
        return;
    m_rowsStamp = stamp;
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < p.segments.size(); ++i) {
        const QUuid id = p.segments[i].id;
        SegmentRow::Actions actions;
        actions.edit = [this, id] { setEditingSegment(id); };
        actions.save = [this, id](const QString& text) {
            const auto now = current();
            if (now)
                for (int j = 0; j < now->segments.size(); ++j)
                    if (now->segments[j].id == id) {
                        editSegment(j, text);
                        break;
                    }
            setEditingSegment(std::nullopt);
        };
        actions.remove = [this, id] {
            const auto now = current();
            if (now)
                for (int j = 0; j < now->segments.size(); ++j)
                    if (now->segments[j].id == id) {
                        deleteSegment(j);
                        break;
                    }
        };
        auto* row = new SegmentRow(p.segments[i], m_editingSegment == id, actions, m_rows);
        m_rowsLayout->insertWidget(i, row);
        row->show(); // now, not when the event loop comes round: the rows are measured at once

    }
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
    m_saved->hide();
    // The file manager shows the file; where none can, the editor says where it went (opening
    // its folder with whatever handles folders could start any program).
    QPointer<SubtitleDetailView> self(this);
    SubtitleExport::exportProject(*p, m_format, choosePath, [self](const QString& path) {
        if (!self)
            return;
        if (self->reveal) {
            self->reveal(path);
            return;
        }
        FileManagerReveal::reveal(path, [self, path](const QUrl&) {
            if (!self)
                return;
            QString shown = QDir::toNativeSeparators(path);
            if (const QString home = QDir::homePath(); shown.startsWith(home + QLatin1Char('/')))
                shown = QStringLiteral("~") + shown.mid(home.size());
            self->m_saved->setText(QStringLiteral("Saved to ") + shown);
            self->m_saved->show();
        });
    });
}

QString SubtitleDetailView::savedText() const { return m_saved->isVisibleTo(const_cast<SubtitleDetailView*>(this)) ? m_saved->text() : QString(); }

#include "moc_SubtitleDetailView.cpp"
