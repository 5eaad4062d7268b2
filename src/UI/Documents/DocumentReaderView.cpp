#include "UI/Documents/DocumentScreens.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/Clock.h"
#include "Platform/LogText.h"
#include "Speech/ReadAloudEngine.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>

using DocumentViews::label;

namespace {


QString duration(double seconds)
{
    const qint64 t = qint64(seconds);
    return t < 60 ? QStringLiteral("%1s").arg(t) : QStringLiteral("%1m %2s").arg(t / 60).arg(t % 60);
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* l = item->layout())
            clearLayout(l);
        delete item;
    }
}

} // namespace

// ---- reader ----

DocumentReaderView::DocumentReaderView(const QUuid& documentId, DocumentManager& manager, DocumentScreenServices services, QWidget* parent)
    : QDialog(parent), m_manager(manager), m_services(std::move(services)), m_document(manager.document(documentId).value_or(ParsedDocument()))
{
    setObjectName(QStringLiteral("documentReader"));
    setWindowTitle(m_document.title);
    resize(1000, 700);
    ReadAloudEngine* readAloud = m_services.readAloud ? m_services.readAloud() : nullptr;
    if (!readAloud) {
        m_ownReadAloud = std::make_unique<ReadAloudEngine>();
        readAloud = m_ownReadAloud.get();
    }
    m_engine = std::make_unique<DocumentReaderEngine>(readAloud, m_manager.readingSettings(), nullptr,
                                                      DocumentReaderEngine::UserVoices{m_services.clonedVoices, m_services.designedVoices});
    m_selectedVoice = initialVoice();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(this);
    outer->addWidget(split);

    // Left: header and section list.
    auto* left = new QWidget(split);
    left->setMinimumWidth(280);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(16, 16, 16, 16);
    auto* back = new StyledButton(QStringLiteral("Library"), GhostButtonStyle{}, left);
    back->setIcon(Icons::symbol(QStringLiteral("chevron.left"), Theme::themeTextPrimary()));
    connect(back, &QPushButton::clicked, this, &QDialog::close);
    leftColumn->addWidget(back, 0, Qt::AlignLeft);
    auto* title = DocumentViews::label(m_document.title, Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), left);
    title->setWordWrap(true);
    leftColumn->addWidget(title);
    if (m_document.author)
        leftColumn->addWidget(DocumentViews::label(QStringLiteral("by ") + *m_document.author, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), left));
    leftColumn->addWidget(DocumentViews::label(QStringLiteral("%1 • %2 • %3")
                                    .arg(DocumentViews::countText(m_document.sections.size(), QStringLiteral("section"), QStringLiteral("sections")),
                                         DocumentViews::countText(m_document.metadata.wordCount, QStringLiteral("word"), QStringLiteral("words")),
                                         m_document.formattedReadingTime()),
                                Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), left));
    if (!m_document.tags.isEmpty()) {
        auto* tags = new QWidget(left);
        auto* flow = new FlowLayout(4, tags);
        for (qsizetype i = 0; i < std::min<qsizetype>(8, m_document.tags.size()); ++i)
            flow->addWidget(new TagBadge(m_document.tags[i], true, tags));
        leftColumn->addWidget(tags);
    }
    auto* listScroll = new QScrollArea(left);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(listScroll);
    m_sectionList = new QVBoxLayout(list);
    m_sectionList->setSpacing(4);
    listScroll->setWidget(list);
    leftColumn->addWidget(listScroll, 1);

    // Right: toolbar, preview and playback bar.
    auto* right = new QWidget(split);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 12, 16, 12);
    m_voiceButton = new QToolButton(right);
    m_voiceButton->setObjectName(QStringLiteral("voiceSelector"));
    m_voiceButton->setPopupMode(QToolButton::InstantPopup);
    auto* voiceMenu = new QMenu(m_voiceButton);
    auto addVoice = [&](const VoiceOption& v) { voiceMenu->addAction(v.name(), this, [this, v] { setSelectedVoice(v); }); };
    if (m_services.isKokoroDownloaded && m_services.isKokoroDownloaded()) {
        voiceMenu->addSection(QStringLiteral("Kokoro AI (English)"));
        for (const VoiceOption& v : VoiceOption::kokoroVoices())
            addVoice(v);
    }
    voiceMenu->addSection(QStringLiteral("Qwen3 AI (10 Languages)"));
    QAction* qwenNote = voiceMenu->addAction(QStringLiteral("Qwen3 voices are not available on Linux"));
    qwenNote->setEnabled(false);
    if (m_services.clonedVoices && !m_services.clonedVoices().isEmpty()) {
        voiceMenu->addSection(QStringLiteral("My Cloned Voices"));
        for (const ClonedVoice& v : m_services.clonedVoices())
            addVoice(VoiceOption::cloned(v));
    }
    if (m_services.designedVoices && !m_services.designedVoices().isEmpty()) {
        voiceMenu->addSection(QStringLiteral("My Designed Voices"));
        for (const DesignedVoice& v : m_services.designedVoices())
            addVoice(VoiceOption::designed(v));
    }
    voiceMenu->addSection(QStringLiteral("System"));
    const QList<VoiceOption> systemVoices = VoiceOption::systemVoicesForLanguage(QStringLiteral("English"));
    for (qsizetype i = 0; i < std::min<qsizetype>(10, systemVoices.size()); ++i)
        addVoice(systemVoices[i]);
    m_voiceButton->setMenu(voiceMenu);
    toolbar->addWidget(m_voiceButton);
    toolbar->addStretch();
    m_sectionCounter = DocumentViews::label(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), right);
    toolbar->addWidget(m_sectionCounter);
    auto* exportButton = new StyledButton(QString(), GhostButtonStyle{}, right);
    exportButton->setObjectName(QStringLiteral("exportAudioButton"));
    exportButton->setIcon(Icons::symbol(QStringLiteral("square.and.arrow.down"), Theme::themeTextPrimary()));
    exportButton->setToolTip(QStringLiteral("Export audio"));
    connect(exportButton, &QPushButton::clicked, this, &DocumentReaderView::openExport);
    toolbar->addWidget(exportButton);
    auto* settingsButton = new StyledButton(QString(), GhostButtonStyle{}, right);
    settingsButton->setObjectName(QStringLiteral("readingSettingsButton"));
    settingsButton->setIcon(Icons::symbol(QStringLiteral("gearshape"), Theme::themeTextPrimary()));
    connect(settingsButton, &QPushButton::clicked, this, &DocumentReaderView::openSettings);
    toolbar->addWidget(settingsButton);
    rightColumn->addLayout(toolbar);
    auto* previewScroll = new QScrollArea(right);
    previewScroll->setWidgetResizable(true);
    previewScroll->setFrameShape(QFrame::NoFrame);
    m_preview = new QWidget(previewScroll);
    m_previewLayout = new QVBoxLayout(m_preview);
    m_previewLayout->setContentsMargins(24, 24, 24, 24);
    m_previewLayout->setSpacing(16);
    previewScroll->setWidget(m_preview);
    rightColumn->addWidget(previewScroll, 1);

    auto* bar = new QWidget(right);
    auto* barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(24, 24, 24, 24);
    barColumn->setSpacing(16);
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("readingProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    const QColor accent = Color::accent();
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                             "QProgressBar::chunk { border-radius: 2px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                             " stop:0 %2, stop:1 %3); }")
                                  .arg(Theme::themeSurface().name(), accent.name(), Color::gradientShifted(accent).name()));
    barColumn->addWidget(m_progress);
    auto* statusRow = new QHBoxLayout;
    m_status = DocumentViews::label(QStringLiteral("Ready"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), bar);
    m_status->setObjectName(QStringLiteral("readingStatus"));
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    m_remaining = DocumentViews::label(QString(), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), bar);
    statusRow->addWidget(m_remaining);
    barColumn->addLayout(statusRow);
    m_saved = DocumentViews::label(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), bar);
    m_saved->setObjectName(QStringLiteral("savedTo"));
    m_saved->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_saved->setWordWrap(true);
    m_saved->hide();
    barColumn->addWidget(m_saved);
    auto* transport = new QHBoxLayout;
    transport->setSpacing(32);
    transport->addStretch();
    auto transportButton = [&](const QString& icon, const QString& name, ButtonStyle style) {
        auto* b = new StyledButton(QString(), style, bar);
        b->setObjectName(name);
        b->setIcon(Icons::symbol(icon, std::holds_alternative<PrimaryButtonStyle>(style) ? QColor(Qt::white) : Theme::themeTextPrimary()));
        transport->addWidget(b);
        return b;
    };
    m_previous = transportButton(QStringLiteral("backward.fill"), QStringLiteral("previousButton"), GhostButtonStyle{});
    m_stop = transportButton(QStringLiteral("stop.fill"), QStringLiteral("stopButton"), GhostButtonStyle{});
    m_play = transportButton(QStringLiteral("play.fill"), QStringLiteral("playButton"), PrimaryButtonStyle{});
    m_next = transportButton(QStringLiteral("forward.fill"), QStringLiteral("nextButton"), GhostButtonStyle{});
    connect(m_previous, &QPushButton::clicked, this, &DocumentReaderView::previous);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_engine->stop(); });
    connect(m_play, &QPushButton::clicked, this, &DocumentReaderView::play);
    connect(m_next, &QPushButton::clicked, this, &DocumentReaderView::next);
    m_speedButton = new QToolButton(bar);
    m_speedButton->setObjectName(QStringLiteral("speedMenu"));
    m_speedButton->setPopupMode(QToolButton::InstantPopup);
    auto* speedMenu = new QMenu(m_speedButton);
    for (double factor : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0})
        speedMenu->addAction(QString::asprintf("%.2fx", factor), this, [this, factor] { setSpeed(factor); });
    m_speedButton->setMenu(speedMenu);
    transport->addWidget(m_speedButton);
    transport->addStretch();
    barColumn->addLayout(transport);
    rightColumn->addWidget(bar);
    split->setStretchFactor(1, 1);
    split->setSizes({360, 640});

    readAloud->setSpeechRate(m_manager.readingSettings().speechRate);
    connect(m_engine.get(), &DocumentReaderEngine::stateChanged, this, &DocumentReaderView::refreshPlayback);
    connect(&m_manager, &DocumentManager::readingSettingsChanged, this, [this] { m_engine->setSettings(m_manager.readingSettings()); });
    setSelectedVoice(m_selectedVoice);
    rebuildSections();
    refreshPlayback();
}

DocumentReaderView::~DocumentReaderView() { closeReader(); }

std::optional<VoiceOption> DocumentReaderView::initialVoice() const
{
    if (const auto& id = m_manager.readingSettings().defaultVoice)
        if (auto v = m_engine->resolveVoice(*id))
            return v;
    if (m_services.isKokoroDownloaded && m_services.isKokoroDownloaded() && !VoiceOption::kokoroVoices().isEmpty())
        return VoiceOption::kokoroVoices().first();
    return VoiceOption::defaultVoice();
}

void DocumentReaderView::setSelectedVoice(const std::optional<VoiceOption>& voice)
{
    m_selectedVoice = voice;
    m_voiceButton->setText(voice ? voice->name() : QStringLiteral("Select Voice"));
    m_voiceButton->setIcon(Icons::symbol(voice && voice->engineName() == QLatin1String("Cloned") ? QStringLiteral("waveform.circle.fill")
                                                                                                  : QStringLiteral("person.wave.2"),
                                         Theme::themeTextPrimary()));
    m_voiceButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void DocumentReaderView::rebuildSections()
{
    clearLayout(m_sectionList);
    const std::optional<QUuid> playing = m_engine->currentSection() ? std::optional(m_engine->currentSection()->id) : std::nullopt;
    for (const DocumentSection& s : m_document.sections) {
        auto* row = new SectionRow(s, m_selectedSectionId == s.id, playing == s.id);
        const QUuid id = s.id;
        connect(row, &SectionRow::tapped, this, [this, id] { selectSection(id); });
        connect(row, &SectionRow::playRequested, this, [this, id] {
            m_engine->stop();
            for (qsizetype i = 0; i < m_document.sections.size(); ++i)
                if (m_document.sections[i].id == id)
                    m_engine->read(m_document, i, m_selectedVoice);
        });
        connect(row, &SectionRow::skipToggled, this, [this, id] { toggleSkip(id); });
        m_sectionList->addWidget(row);
    }
    m_sectionList->addStretch();
    refreshPreview();
}

void DocumentReaderView::selectSection(const QUuid& id)
{
    m_selectedSectionId = id;
    rebuildSections();
}

void DocumentReaderView::refreshPreview()
{
    clearLayout(m_previewLayout);
    std::optional<DocumentSection> shown;
    for (const DocumentSection& s : m_document.sections)
        if (m_selectedSectionId == s.id)
            shown = s;
    if (!shown)
        shown = m_engine->currentSection();
    if (!shown) {
        m_previewLayout->addStretch();
        auto* icon = new QLabel(m_preview);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(Icons::symbol(QStringLiteral("text.alignleft"), Theme::themeTextTertiary()).pixmap(48, 48));
        m_previewLayout->addWidget(icon);
        auto* a = DocumentViews::label(QStringLiteral("Select a section to preview"), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), m_preview);
        a->setAlignment(Qt::AlignCenter);
        m_previewLayout->addWidget(a);
        auto* b = DocumentViews::label(QStringLiteral("Click on a section from the list, or press play to start reading"), Theme::font(12, QFont::Medium),
                        Theme::themeTextTertiary(), m_preview);
        b->setAlignment(Qt::AlignCenter);
        m_previewLayout->addWidget(b);
        m_previewLayout->addStretch();
        return;
    }
    if (shown->title) {
        auto* t = DocumentViews::label(*shown->title, Theme::themeTitle2(), Theme::themeTextPrimary(), m_preview);
        t->setWordWrap(true);
        m_previewLayout->addWidget(t);
    }
    auto* info = new QHBoxLayout;
    info->addWidget(DocumentViews::label(DocumentEnums::displayName(shown->type), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), m_preview));
    if (shown->shouldSkipTTS)
        info->addWidget(DocumentViews::label(QStringLiteral("Skipped"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), m_preview));
    info->addStretch();
    const qint64 words = DocumentText::wordCount(shown->content);
    info->addWidget(DocumentViews::label(QStringLiteral("%1 words • %2").arg(words).arg(duration(double(words) / 150.0 * 60.0)), Theme::font(11, QFont::Normal),
                          Theme::themeTextTertiary(), m_preview));
    m_previewLayout->addLayout(info);
    auto* content = DocumentViews::label(shown->content, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), m_preview);
    content->setObjectName(QStringLiteral("previewContent"));
    content->setWordWrap(true);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_previewLayout->addWidget(content);
    if (!shown->tags.isEmpty()) {
        m_previewLayout->addWidget(DocumentViews::label(QStringLiteral("Tags"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), m_preview));
        auto* tags = new QWidget(m_preview);
        auto* flow = new FlowLayout(4, tags);
        for (const DocumentTag& t : shown->tags)
            flow->addWidget(new TagBadge(t, false, tags));
        m_previewLayout->addWidget(tags);
    }
    m_previewLayout->addStretch();
}

void DocumentReaderView::refreshPlayback()
{
    const DocumentReaderEngine& e = *m_engine;
    m_progress->setValue(int(e.progress() * 1000));
    QString status = QStringLiteral("Ready");
    if (e.isStopping())
        status = QStringLiteral("Stopping...");
    else if (e.isGenerating())
        status = QStringLiteral("Generating speech...");
    else if (e.isReading())
        status = e.isPaused() ? QStringLiteral("Paused") : QStringLiteral("Reading");
    m_status->setText(status);
    m_remaining->setText(e.isReading() ? e.formattedTimeRemaining() + QStringLiteral(" remaining") : QString());
    m_sectionCounter->setText(e.isReading() || e.progress() > 0
                                  ? QStringLiteral("Section %1/%2  %3%").arg(e.currentSectionIndex() + 1).arg(e.sectionsToRead().size()).arg(e.progressPercentage())
                                  : QString());
    // Each says what it does, and while nothing is read, that it waits for a reading.
    const QString waiting = e.isReading() ? QString() : QStringLiteral(" (once reading has started)");
    for (auto [button, name] : {std::pair{m_previous, QStringLiteral("Previous section")}, std::pair{m_stop, QStringLiteral("Stop reading")},
                                std::pair{m_next, QStringLiteral("Next section")}}) {
        button->setEnabled(e.isReading());
        button->setAccessibleName(name);
        button->setToolTip(name + waiting);
    }
    m_play->setEnabled(!e.isStopping());
    m_play->setIcon(Icons::symbol(!e.isReading() || e.isPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), Qt::white));
    m_speedButton->setText(QString::asprintf("%.2fx", double(m_manager.readingSettings().speechRate)));
    const std::optional<QUuid> playing = e.currentSection() ? std::optional(e.currentSection()->id) : std::nullopt;
    if (playing != m_lastPlaying) {
        m_lastPlaying = playing;
        rebuildSections();
    }
}

void DocumentReaderView::play()
{
    if (m_engine->isStopping())
        return;
    if (m_engine->isReading()) {
        m_engine->isPaused() ? m_engine->resume() : m_engine->pause();
        return;
    }
    qint64 start = 0;
    for (qsizetype i = 0; i < m_document.sections.size(); ++i)
        if (m_selectedSectionId == m_document.sections[i].id)
            start = i;
    m_engine->read(m_document, start, m_selectedVoice);
}

void DocumentReaderView::previous() { m_engine->skipToSection(std::max<qint64>(0, m_engine->currentSectionIndex() - 1)); }

void DocumentReaderView::next()
{
    if (m_engine->currentSectionIndex() + 1 < m_engine->sectionsToRead().size())
        m_engine->skipToSection(m_engine->currentSectionIndex() + 1);
}

void DocumentReaderView::toggleSkip(const QUuid& sectionId)
{
    // Each toggle starts from the library's current copy, so toggles never undo each other.
    ParsedDocument latest = m_manager.document(m_document.id).value_or(m_document);
    for (DocumentSection& s : latest.sections) {
        if (s.id != sectionId)
            continue;
        s.shouldSkipTTS = !s.shouldSkipTTS;
        if (m_manager.updateSection(s, latest))
            m_document = m_manager.document(m_document.id).value_or(latest);
        break;
    }
    rebuildSections();
}

void DocumentReaderView::setSpeed(double factor)
{
    DocumentReadingSettings settings = m_manager.readingSettings();
    settings.speechRate = float(factor);
    m_manager.saveReadingSettings(settings);
    m_engine->readAloudEngine().setSpeechRate(float(factor));
    refreshPlayback();
}

void DocumentReaderView::openSettings()
{
    m_sheet = new DocumentReadingSettingsView(m_manager, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void DocumentReaderView::openExport()
{
    auto* sheet = new ExportAudioSheet(m_document, m_selectedVoice, *m_engine, m_services, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &ExportAudioSheet::exported, this, [this, sheet](const QString& path) {
        sheet->close();
        showExported(path);
    });
    m_sheet = sheet;
    sheet->open();
}

void DocumentReaderView::showExported(const QString& path)
{
    m_saved->hide();
    if (!m_services.reveal)
        return;
    QPointer<DocumentReaderView> self(this);
    m_services.reveal(path, [self, path] {
        if (!self)
            return;
        self->m_saved->setText(QStringLiteral("Saved to ") + LogText::place(path));
        self->m_saved->show();
    });
}

QString DocumentReaderView::savedText() const { return m_saved->isHidden() ? QString() : m_saved->text(); }

void DocumentReaderView::closeReader()
{
    if (m_closed)
        return;
    m_closed = true;
    const auto position = m_engine->currentDocumentPosition();
    m_engine->stop();
    // Only a visit that read something records where it got to, as a position in the document.
    if (position)
        (void)m_manager.storage().writeProgress({m_document.id, *position, Clock::shared().now()});
}

void DocumentReaderView::closeEvent(QCloseEvent* event)
{
    closeReader();
    QDialog::closeEvent(event);
}
