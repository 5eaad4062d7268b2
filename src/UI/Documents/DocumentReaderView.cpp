#include "UI/Documents/DocumentScreens.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/Clock.h"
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

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* l = item->layout())
            clear(l);
        delete item;
    }
}

} // namespace

// ---- section row ----

QString SectionRow::preview(const QString& content)
{
    return content.size() <= 100 ? content : content.left(100) + QStringLiteral("...");
}

SectionRow::SectionRow(const DocumentSection& section, bool isSelected, bool isPlaying, QWidget* parent)
    : QWidget(parent), m_section(section), m_selected(isSelected)
{
    setObjectName(QStringLiteral("sectionRow"));
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("Select section: ") + section.title.value_or(QStringLiteral("Untitled")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12 + (section.level >= 1 ? 9 : 0), 8, 12, 8);
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->setContentsMargins(int(std::min<qint64>(section.level, 10) * 8), 0, 0, 0);
    QLabel* first = nullptr;
    if (section.title) {
        QFont f = section.level == 1 ? Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded)
                                     : Theme::font(14, section.level >= 1 ? QFont::DemiBold : QFont::Normal);
        first = label(*section.title, f, Theme::themeTextPrimary(), this);
    } else {
        first = label(preview(section.content), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), this);
    }
    first->setWordWrap(true);
    text->addWidget(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(label(DocumentEnums::displayName(section.type), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), this));
    if (!section.tags.isEmpty()) {
        second->addWidget(label(QStringLiteral("•"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), this));
        for (qsizetype i = 0; i < std::min<qsizetype>(2, section.tags.size()); ++i)
            second->addWidget(label(section.tags[i].name, Theme::font(11, QFont::Normal), tagColor(section.tags[i].type), this));
    }
    second->addStretch();
    text->addLayout(second);
    row->addLayout(text, 1);
    if (section.shouldSkipTTS) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("skippedIcon"));
        icon->setPixmap(Icons::symbol(QStringLiteral("speaker.slash"), Theme::themeTextTertiary()).pixmap(14, 14));
        row->addWidget(icon);
    }
    if (isPlaying) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("playingIcon"));
        icon->setPixmap(Icons::symbol(QStringLiteral("speaker.wave.2.fill"), Color::accent()).pixmap(14, 14));
        row->addWidget(icon);
    }
    m_hoverButtons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_hoverButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    auto* play = new StyledButton(QString(), IconButtonStyle{36, false}, m_hoverButtons);
    play->setObjectName(QStringLiteral("rowPlay"));
    play->setIcon(Icons::symbol(QStringLiteral("play.fill"), Theme::themeTextPrimary()));
    connect(play, &QPushButton::clicked, this, &SectionRow::playRequested);
    auto* skip = new StyledButton(QString(), IconButtonStyle{36, false}, m_hoverButtons);
    skip->setObjectName(QStringLiteral("rowSkip"));
    skip->setIcon(Icons::symbol(section.shouldSkipTTS ? QStringLiteral("speaker.fill") : QStringLiteral("speaker.slash"), Theme::themeTextPrimary()));
    connect(skip, &QPushButton::clicked, this, &SectionRow::skipToggled);
    buttons->addWidget(play);
    buttons->addWidget(skip);
    m_hoverButtons->setVisible(false);
    row->addWidget(m_hoverButtons);
    if (section.shouldSkipTTS) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
}

void SectionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Color::accent();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (m_selected) {
        QColor fill = accent;
        fill.setAlphaF(0.1);
        p.fillPath(path, fill);
        QColor outline = accent;
        outline.setAlphaF(0.3);
        p.setPen(QPen(outline, 1));
        p.drawPath(path);
    } else if (m_hovered) {
        p.fillPath(path, Theme::themeAccentSubtle());
    }
    if (m_section.level >= 1) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(12, 6, 3, height() - 12), 1, 1);
        p.fillPath(bar, accent);
    }
}

void SectionRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit tapped();
}

void SectionRow::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    m_hoverButtons->setVisible(true);
    update();
}

void SectionRow::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_hoverButtons->setVisible(false);
    update();
}

// ---- reading settings sheet ----

DocumentReadingSettingsView::DocumentReadingSettingsView(DocumentManager& manager, QWidget* parent)
    : QDialog(parent), m_settings(manager.readingSettings())
{
    setObjectName(QStringLiteral("readingSettings"));
    setWindowTitle(QStringLiteral("Reading Settings"));
    setFixedSize(500, 500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("Reading Settings"), Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    column->addWidget(label(QStringLiteral("Skip Sections"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    auto toggle = [&](const QString& text, bool DocumentReadingSettings::*field) {
        auto* box = new QCheckBox(text, this);
        box->setChecked(m_settings.*field);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) { m_settings.*field = on; });
        column->addWidget(box);
    };
    toggle(QStringLiteral("Skip References"), &DocumentReadingSettings::skipReferences);
    toggle(QStringLiteral("Skip Bibliography"), &DocumentReadingSettings::skipBibliography);
    toggle(QStringLiteral("Skip Table of Contents"), &DocumentReadingSettings::skipTableOfContents);
    toggle(QStringLiteral("Skip Index"), &DocumentReadingSettings::skipIndex);
    toggle(QStringLiteral("Skip Footnotes"), &DocumentReadingSettings::skipFootnotes);
    toggle(QStringLiteral("Skip Code Blocks"), &DocumentReadingSettings::skipCode);
    column->addWidget(label(QStringLiteral("Pauses"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    auto slider = [&](const QString& text, double DocumentReadingSettings::*field, double maximum) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(text, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), this));
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setRange(0, int(maximum / 0.25));
        s->setValue(int(std::round(m_settings.*field / 0.25)));
        auto* value = label(QString::asprintf("%.2fs", m_settings.*field), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this);
        connect(s, &QSlider::valueChanged, this, [this, field, value](int steps) {
            m_settings.*field = steps * 0.25;
            value->setText(QString::asprintf("%.2fs", m_settings.*field));
        });
        row->addWidget(s, 1);
        row->addWidget(value);
        column->addLayout(row);
    };
    slider(QStringLiteral("Between sections"), &DocumentReadingSettings::pauseBetweenSections, 2.0);
    slider(QStringLiteral("After headings"), &DocumentReadingSettings::pauseAfterHeadings, 3.0);
    column->addStretch();
    auto* done = new StyledButton(QStringLiteral("Done"), PrimaryButtonStyle{}, this);
    done->setObjectName(QStringLiteral("settingsDone"));
    connect(done, &QPushButton::clicked, this, [this, &manager] {
        manager.saveReadingSettings(m_settings);
        accept();
    });
    column->addWidget(done, 0, Qt::AlignRight);
}

// ---- export sheet ----

ExportAudioSheet::ExportAudioSheet(const ParsedDocument& document, std::optional<VoiceOption> voice, DocumentReaderEngine& engine,
                                   const DocumentScreenServices& services, QWidget* parent)
    : QDialog(parent), m_document(document), m_voice(std::move(voice)), m_engine(engine), m_services(services)
{
    setObjectName(QStringLiteral("exportAudio"));
    setWindowTitle(QStringLiteral("Export Audio"));
    setFixedSize(450, 500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(label(QStringLiteral("Export Audio"), Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    column->addWidget(label(document.title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    column->addWidget(label(QStringLiteral("%1 • %2").arg(DocumentViews::countText(document.sections.size(), QStringLiteral("section"), QStringLiteral("sections")),
                                                          document.formattedReadingTime()),
                            Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    auto* voiceButton = new QToolButton(this);
    voiceButton->setPopupMode(QToolButton::InstantPopup);
    voiceButton->setText(m_voice ? m_voice->name() : QStringLiteral("Select Voice"));
    auto* menu = new QMenu(voiceButton);
    auto addChoice = [this, menu, voiceButton](const VoiceOption& v) {
        QAction* a = menu->addAction(v.name(), this, [this, v, voiceButton] {
            m_voice = v;
            voiceButton->setText(v.name());
            refresh();
        });
        a->setCheckable(true);
        a->setChecked(m_voice && m_voice->id() == v.id());
    };
    if (m_services.clonedVoices && !m_services.clonedVoices().isEmpty()) {
        menu->addSection(QStringLiteral("My Cloned Voices"));
        for (const ClonedVoice& v : m_services.clonedVoices())
            addChoice(VoiceOption::cloned(v));
    }
    const QList<VoiceOption> systemVoices = VoiceOption::systemVoicesForLanguage(QStringLiteral("English"));
    menu->addSection(QStringLiteral("System"));
    for (qsizetype i = 0; i < std::min<qsizetype>(10, systemVoices.size()); ++i)
        addChoice(systemVoices[i]);
    voiceButton->setMenu(menu);
    column->addWidget(voiceButton);
    m_allSections = new QCheckBox(QStringLiteral("Export all sections"), this);
    m_allSections->setChecked(true);
    column->addWidget(m_allSections);
    m_progress = label(QString(), Theme::font(12, QFont::Medium), Color::accent(), this);
    column->addWidget(m_progress);
    m_error = label(QString(), Theme::font(12, QFont::Medium), Theme::themeError(), this);
    m_error->setObjectName(QStringLiteral("exportError"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* cancel = new StyledButton(QStringLiteral("Cancel"), GhostButtonStyle{}, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_export = new StyledButton(QStringLiteral("Export Audio"), PrimaryButtonStyle{}, this);
    m_export->setObjectName(QStringLiteral("exportButton"));
    connect(m_export, &QPushButton::clicked, this, [this] {
        const QString path = m_services.pickExportFile ? m_services.pickExportFile(this, m_document.title + QStringLiteral(".wav"))
                                                       : QFileDialog::getSaveFileName(this, QStringLiteral("Save Audio File"),
                                                                                      m_document.title + QStringLiteral(".wav"),
                                                                                      QStringLiteral("WAV audio (*.wav)"));
        if (!path.isEmpty())
            exportTo(path);
    });
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(m_export);
    column->addLayout(buttons);
    connect(&m_engine, &DocumentReaderEngine::exportStateChanged, this, &ExportAudioSheet::refresh);
    refresh();
}

void ExportAudioSheet::refresh()
{
    m_export->setEnabled(m_voice.has_value() && !m_engine.isExporting());
    m_export->setText(m_engine.isExporting() ? QStringLiteral("Exporting...") : QStringLiteral("Export Audio"));
    m_progress->setText(m_engine.isExporting() ? QStringLiteral("Generating audio... %1%").arg(int(m_engine.exportProgress() * 100)) : QString());
    m_error->setVisible(!m_error->text().isEmpty());
}

QString ExportAudioSheet::errorText() const { return m_error->text(); }

void ExportAudioSheet::exportTo(const QString& path)
{
    if (!m_voice)
        return;
    std::optional<QList<DocumentSection>> sections;
    if (!m_allSections->isChecked() && m_engine.currentSection())
        sections = QList<DocumentSection>{*m_engine.currentSection()};
    QPointer<ExportAudioSheet> self(this);
    m_engine.exportAudio(m_document, m_voice, path, sections, [self](const DocumentReaderEngine::ExportResult& result) {
        if (!self)
            return;
        if (!result) {
            self->m_error->setText(result.error().errorDescription());
            self->refresh();
            return;
        }
        emit self->exported(*result);
    });
}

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
    auto* title = label(m_document.title, Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), left);
    title->setWordWrap(true);
    leftColumn->addWidget(title);
    if (m_document.author)
        leftColumn->addWidget(label(QStringLiteral("by ") + *m_document.author, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), left));
    leftColumn->addWidget(label(QStringLiteral("%1 • %2 • %3")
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
    m_sectionCounter = label(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), right);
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
    m_status = label(QStringLiteral("Ready"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), bar);
    m_status->setObjectName(QStringLiteral("readingStatus"));
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    m_remaining = label(QString(), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), bar);
    statusRow->addWidget(m_remaining);
    barColumn->addLayout(statusRow);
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
    clear(m_sectionList);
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
    clear(m_previewLayout);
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
        auto* a = label(QStringLiteral("Select a section to preview"), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), m_preview);
        a->setAlignment(Qt::AlignCenter);
        m_previewLayout->addWidget(a);
        auto* b = label(QStringLiteral("Click on a section from the list, or press play to start reading"), Theme::font(12, QFont::Medium),
                        Theme::themeTextTertiary(), m_preview);
        b->setAlignment(Qt::AlignCenter);
        m_previewLayout->addWidget(b);
        m_previewLayout->addStretch();
        return;
    }
    if (shown->title) {
        auto* t = label(*shown->title, Theme::themeTitle2(), Theme::themeTextPrimary(), m_preview);
        t->setWordWrap(true);
        m_previewLayout->addWidget(t);
    }
    auto* info = new QHBoxLayout;
    info->addWidget(label(DocumentEnums::displayName(shown->type), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), m_preview));
    if (shown->shouldSkipTTS)
        info->addWidget(label(QStringLiteral("Skipped"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), m_preview));
    info->addStretch();
    const qint64 words = DocumentText::wordCount(shown->content);
    info->addWidget(label(QStringLiteral("%1 words • %2").arg(words).arg(duration(double(words) / 150.0 * 60.0)), Theme::font(11, QFont::Normal),
                          Theme::themeTextTertiary(), m_preview));
    m_previewLayout->addLayout(info);
    auto* content = label(shown->content, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), m_preview);
    content->setObjectName(QStringLiteral("previewContent"));
    content->setWordWrap(true);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_previewLayout->addWidget(content);
    if (!shown->tags.isEmpty()) {
        m_previewLayout->addWidget(label(QStringLiteral("Tags"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), m_preview));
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
        if (m_services.reveal)
            m_services.reveal(path);
    });
    m_sheet = sheet;
    sheet->open();
}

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
