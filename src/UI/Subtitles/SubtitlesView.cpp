#include "UI/Subtitles/SubtitlesView.h"
#include "Platform/AppPaths.h"

#include "Base/DebugConsole.h"
#include "Base/Theme.h"
#include "Platform/LogText.h"
#include "Platform/MediaProbe.h"
#include "Subtitles/LiveSubtitleEngine.h"
#include "Subtitles/SubtitleGenerator.h"
#include "Subtitles/SubtitleStorage.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Subtitles/LiveSubtitleView.h"
#include "UI/Subtitles/SubtitleDetailView.h"
#include "UI/Subtitles/SubtitleRows.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
using Level = DebugConsole::LogLevel;
void ulog(const QString& m, Level l) { DebugConsole::shared().log(m, l, QStringLiteral("Subtitles")); }

// What a failed import shows on its project: the reason, and what to do about it.
QString failureText(const QString& error)
{
    QString text = QStringLiteral("Couldn't transcribe the file: ") + error;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    if (error.contains(QLatin1String("model"), Qt::CaseInsensitive))
        text += QStringLiteral(" Download a speech model in Settings → Models, then import the file again.");
    else
        text += QStringLiteral(" Import the file again, or try another file.");
    return text;
}
}

const QStringList& SubtitlesView::dropExtensions()
{
    static const QStringList list{"mp4", "mov", "m4v", "avi", "mkv", "mp3", "wav", "m4a", "aiff", "aac"};
    return list;
}

const QStringList& SubtitlesView::audioExtensions()
{
    static const QStringList list{"mp3", "wav", "m4a", "aiff", "aac"};
    return list;
}

bool SubtitlesView::isAudio(const QString& path) { return audioExtensions().contains(QFileInfo(path).suffix().toLower()); }

SubtitlesView::SubtitlesView(SubtitleStorage& storage, LiveSubtitleEngine& engine, Dependencies services, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_engine(engine), m_services(std::move(services))
{
    setAcceptDrops(true);
    m_generator = m_services.makeGenerator ? m_services.makeGenerator(this) : new SubtitleGenerator({}, {}, this);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Sidebar.
    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(280);
    sidebar->setAutoFillBackground(true);
    QPalette sp = sidebar->palette();
    sp.setColor(QPalette::Window, Theme::themeBackgroundAlt());
    sidebar->setPalette(sp);
    auto* sv = new QVBoxLayout(sidebar);
    sv->setContentsMargins(16, 20, 16, 16);
    sv->setSpacing(10);
    sv->addWidget(ScreenWidgets::text(QStringLiteral("Subtitles"), Theme::themeTitle2(), Theme::themeTextPrimary(), sidebar));
    m_search = new QLineEdit(sidebar);
    m_search->setPlaceholderText(QStringLiteral("Search history..."));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &SubtitlesView::setSearch);
    sv->addWidget(m_search);
    auto* import = new StyledButton(QStringLiteral("Import Media"), SecondaryButtonStyle{}, sidebar);
    connect(import, &QPushButton::clicked, this, &SubtitlesView::showImportPicker);
    sv->addWidget(import);
    m_sidebarStack = new QStackedWidget(sidebar);
    m_list = new QListWidget(sidebar);
    m_list->setFrameShape(QFrame::NoFrame);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { select(item->data(Qt::UserRole).toUuid()); });
    m_sidebarDrop = new SubtitleDropZone(QStringLiteral("No subtitles yet"), QStringLiteral("Import a video or audio file to generate subtitles"), sidebar);
    m_sidebarStack->addWidget(m_list);
    m_sidebarStack->addWidget(m_sidebarDrop);
    sv->addWidget(m_sidebarStack, 1);
    root->addWidget(sidebar);
    root->addWidget(ScreenWidgets::line(this));

    // Modes and content.
    auto* main = new QWidget(this);
    auto* mv = new QVBoxLayout(main);
    mv->setContentsMargins(24, 20, 24, 0);
    mv->setSpacing(12);
    auto* cards = new QHBoxLayout;
    m_filesCard = new SubtitleModeCard(QStringLiteral("doc.text.fill"), QStringLiteral("Files"), QStringLiteral("Generate from video/audio files"), main);
    m_liveCard = new SubtitleModeCard(QStringLiteral("waveform"), QStringLiteral("Live"), QStringLiteral("Capture system audio in real-time"), main);
    connect(m_filesCard, &QAbstractButton::clicked, this, [this] { setMode(Mode::files); });
    connect(m_liveCard, &QAbstractButton::clicked, this, [this] { setMode(Mode::live); });
    cards->addWidget(m_filesCard);
    cards->addWidget(m_liveCard);
    mv->addLayout(cards);
    m_content = new QStackedWidget(main);
    m_start = makeStartPage();
    m_editor = new SubtitleDetailView(m_storage, m_generator, main);
    m_editor->confirmDelete = m_services.confirmDelete;
    m_editor->choosePath = m_services.chooseSavePath;
    m_editor->reveal = m_services.reveal;
    m_editor->onDeleted = [this] { select(std::nullopt); };
    m_live = new LiveSubtitleView(m_engine, main);
    m_content->addWidget(m_start);
    m_content->addWidget(m_editor);
    m_content->addWidget(m_live);
    mv->addWidget(m_content, 1);
    root->addWidget(main, 1);

    connect(&m_storage, &SubtitleStorage::projectsChanged, this, [this] {
        if (m_selected && !m_storage.project(*m_selected))
            m_selected.reset(); // the open project was deleted: its editor closes
        rebuildList();
        refreshContent();
    });
    connect(m_generator, &SubtitleGenerator::changed, this, &SubtitlesView::refreshContent);
    rebuildList();
    setMode(Mode::files);
}

QWidget* SubtitlesView::makeStartPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 8, 0, 16);
    v->setSpacing(16);
    auto* drop = new SubtitleDropZone(QStringLiteral("Generate Subtitles"),
                                      QStringLiteral("Import a video or audio file to generate subtitles on this computer\nor drag and drop a video/audio file"), page);
    connect(static_cast<SubtitleDropZone*>(drop), &SubtitleDropZone::clicked, this, &SubtitlesView::showImportPicker);
    v->addWidget(drop, 1);
    m_progressPanel = new Card(page, Theme::themeSurface(), Theme::themeBorder(), 12);
    auto* pv = new QVBoxLayout(m_progressPanel);
    m_progressText = ScreenWidgets::text(QString(), Theme::themeBody(), Theme::themeTextPrimary(), m_progressPanel);
    pv->addWidget(m_progressText);
    auto* bar = new QProgressBar(m_progressPanel);
    bar->setObjectName(QStringLiteral("generationProgress"));
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    pv->addWidget(bar);
    m_progressPanel->hide();
    v->addWidget(m_progressPanel);
    m_recentTitle = ScreenWidgets::text(QStringLiteral("Recent Subtitles"), Theme::themeHeadline(), Theme::themeTextPrimary(), page);
    v->addWidget(m_recentTitle);
    m_recent = new QWidget(page);
    new QHBoxLayout(m_recent);
    m_recent->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_recent);
    return page;
}

SubtitlesView* SubtitlesView::makeScreen()
{
    Dependencies s;
    s.chooseMediaFile = []() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import Media File"), AppPaths::documentsFolder(),
                                                          QStringLiteral("Video and audio (*.mp4 *.mov *.m4v *.avi *.mkv *.webm *.mp3 *.wav *.m4a "
                                                                         "*.aiff *.aif *.aac *.flac *.ogg);;All files (*)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    s.chooseSavePath = [](const QString& proposed) -> std::optional<QString> {
        QDir().mkpath(QFileInfo(proposed).path());
        const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save File"), QDir(AppPaths::documentsFolder()).filePath(proposed));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    s.confirmDelete = [] {
        return QMessageBox::question(nullptr, QStringLiteral("Delete Subtitles?"), QStringLiteral("This will permanently delete these subtitles."),
                                     QMessageBox::Cancel | QMessageBox::Yes, QMessageBox::Cancel)
            == QMessageBox::Yes;
    };
    return new SubtitlesView(SubtitleStorage::shared(), LiveSubtitleEngine::shared(), std::move(s));
}

void SubtitlesView::setMode(Mode mode)
{
    m_mode = mode;
    static_cast<SubtitleModeCard*>(m_filesCard)->setSelected(mode == Mode::files);
    static_cast<SubtitleModeCard*>(m_liveCard)->setSelected(mode == Mode::live);
    refreshContent();
}

void SubtitlesView::setSearch(const QString& query)
{
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    rebuildList();
}

void SubtitlesView::select(const std::optional<QUuid>& id)
{
    m_selected = id;
    if (id)
        m_mode = Mode::files;
    setMode(m_mode);
    rebuildList();
}

void SubtitlesView::rebuildList()
{
    const QList<SubtitleProject> projects = m_storage.search(m_query);
    m_list->clear();
    for (const SubtitleProject& p : projects) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, p.id);
        auto* row = new SubtitleProjectRow(p, m_list);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        if (m_selected && *m_selected == p.id)
            item->setSelected(true);
    }
    m_sidebarStack->setCurrentWidget(projects.isEmpty() ? m_sidebarDrop : static_cast<QWidget*>(m_list));

    // The five most recent projects as cards.
    QLayout* row = m_recent->layout();
    while (QLayoutItem* it = row->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(5, m_storage.projects().size()); ++i) {
        const SubtitleProject& p = m_storage.projects()[i];
        auto* card = new SubtitleRecentCard(p, QDateTime::currentDateTime(), m_recent);
        const QUuid id = p.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { select(id); });
        row->addWidget(card);
    }
    static_cast<QHBoxLayout*>(row)->addStretch();
    m_recentTitle->setVisible(!m_storage.projects().isEmpty());
}

void SubtitlesView::refreshContent()
{
    if (m_mode == Mode::live) {
        m_content->setCurrentWidget(m_live);
        return;
    }
    if (m_selected && m_storage.project(*m_selected)) {
        m_editor->setProject(*m_selected);
        m_content->setCurrentWidget(m_editor);
        return;
    }
    m_content->setCurrentWidget(m_start);
    m_progressPanel->setVisible(m_generator->isProcessing());
    if (m_generator->isProcessing()) {
        m_progressText->setText(QStringLiteral("%1  %2%").arg(m_generator->statusMessage()).arg(int(m_generator->progress() * 100)));
        if (auto* bar = m_progressPanel->findChild<QProgressBar*>(QStringLiteral("generationProgress")))
            bar->setValue(int(std::clamp(m_generator->progress(), 0.0, 1.0) * 1000));
    }
}

void SubtitlesView::showImportPicker()
{
    if (!m_services.chooseMediaFile)
        return;
    if (const auto path = m_services.chooseMediaFile())
        importMedia(*path);
}

bool SubtitlesView::handleDrop(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return true;
    const QUrl url = urls.first();
    if (!url.isLocalFile()) {
        ulog(QStringLiteral("Could not get URL from dropped item"), Level::error);
        return true;
    }
    const QString path = url.toLocalFile();
    if (dropExtensions().contains(QFileInfo(path).suffix().toLower()))
        importMedia(path);
    else
        ulog(QStringLiteral("Unsupported file type: ") + QFileInfo(path).suffix(), Level::warning);
    return true;
}

void SubtitlesView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void SubtitlesView::dropEvent(QDropEvent* event)
{
    handleDrop(event->mimeData()->urls());
    event->acceptProposedAction();
}

void SubtitlesView::importMedia(const QString& path)
{
    ulog(QStringLiteral("Importing media file: ") + LogText::path(path), Level::info);
    const auto info = MediaProbe::probe(path);
    if (!info) {
        ulog(QStringLiteral("Failed to import media: ") + info.error(), Level::error);
        return;
    }
    const QString title = QFileInfo(path).completeBaseName();
    const SubtitleProject project = SubtitleProject::make(QUuid::createUuid(), title, QDateTime::currentDateTimeUtc(),
                                                          SubtitleProject::fileURL(path), info->duration, {}, QString(),
                                                          SubtitleSourceType::file, SubtitleProject::ProcessingState::processing, 0,
                                                          QString());
    m_storage.add(project);
    select(project.id);
    const QUuid id = project.id;
    QPointer<SubtitlesView> self(this);
    auto done = [self, id](std::optional<QString> error) {
        if (!self)
            return;
        // The stored copy may have been renamed meanwhile: only the outcome's fields change.
        auto stored = self->m_storage.project(id);
        if (!stored)
            return;
        if (error) {
            ulog(QStringLiteral("Failed to import media: ") + *error, Level::error);
            stored->processingState = SubtitleProject::ProcessingState::failed;
            stored->processingStatus = failureText(*error);
            self->m_storage.update(*stored);
            self->select(id);
            return;
        }
        stored->segments = self->m_generator->segments();
        stored->processingState = SubtitleProject::ProcessingState::completed;
        stored->processingProgress = 1.0;
        self->m_storage.update(*stored);
        self->select(id);
        ulog(QStringLiteral("Subtitles generated: %1 segments").arg(stored->segments.size()), Level::success);
    };
    if (isAudio(path))
        m_generator->generateFromAudio(path, done);
    else
        m_generator->generateFromVideo(path, done);
}

#include "moc_SubtitlesView.cpp"
