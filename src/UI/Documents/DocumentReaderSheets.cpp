#include "UI/Documents/DocumentScreens.h"

#include "Base/FileSaveManager.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/Clock.h"
#include "Speech/ReadAloudEngine.h"
#include "UI/Kit/AccessibleButtons.h"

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
    // Pressed over the accessibility bus, the row selects its section as a click does.
    AccessibleButtons::setPress(this, [this] { emit tapped(); });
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
        first = DocumentViews::label(*section.title, f, Theme::themeTextPrimary(), this);
    } else {
        first = DocumentViews::label(preview(section.content), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), this);
    }
    first->setWordWrap(true);
    text->addWidget(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(DocumentViews::label(DocumentEnums::displayName(section.type), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), this));
    if (!section.tags.isEmpty()) {
        second->addWidget(DocumentViews::label(QStringLiteral("•"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), this));
        for (qsizetype i = 0; i < std::min<qsizetype>(2, section.tags.size()); ++i)
            second->addWidget(DocumentViews::label(section.tags[i].name, Theme::font(11, QFont::Normal), tagColor(section.tags[i].type), this));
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
    column->addWidget(DocumentViews::label(QStringLiteral("Reading Settings"), Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    column->addWidget(DocumentViews::label(QStringLiteral("Skip Sections"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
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
    column->addWidget(DocumentViews::label(QStringLiteral("Pauses"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    auto slider = [&](const QString& text, double DocumentReadingSettings::*field, double maximum) {
        auto* row = new QHBoxLayout;
        row->addWidget(DocumentViews::label(text, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), this));
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setRange(0, int(maximum / 0.25));
        s->setValue(int(std::round(m_settings.*field / 0.25)));
        auto* value = DocumentViews::label(QString::asprintf("%.2fs", m_settings.*field), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this);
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
    column->addWidget(DocumentViews::label(QStringLiteral("Export Audio"), Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    column->addWidget(DocumentViews::label(document.title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    column->addWidget(DocumentViews::label(QStringLiteral("%1 • %2").arg(DocumentViews::countText(document.sections.size(), QStringLiteral("section"), QStringLiteral("sections")),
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
    m_progress = DocumentViews::label(QString(), Theme::font(12, QFont::Medium), Color::accent(), this);
    column->addWidget(m_progress);
    m_error = DocumentViews::label(QString(), Theme::font(12, QFont::Medium), Theme::themeError(), this);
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
        // Proposed in the voice-overs folder, where the Library lists it, as Read Aloud's export is.
        const QString proposed = FileSaveManager::shared().proposedPath(FileSaveManager::FileKind::voiceover, m_document.title + QStringLiteral(".wav"));
        const QString path = m_services.pickExportFile
            ? m_services.pickExportFile(this, proposed)
            : QFileDialog::getSaveFileName(this, QStringLiteral("Save Audio File"), proposed, QStringLiteral("WAV audio (*.wav)"));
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
