#include "UI/Notes/NoteDetailView.h"

#include "Base/CountText.h"
#include "Dictation/OwnTextField.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Notes/NotePlayer.h"
#include "Notes/NoteRecordingSession.h"
#include "Notes/NoteStore.h"
#include "Notes/NoteTranscriber.h"
#include "Notes/NotesAppPort.h"
#include "Platform/StdoutLog.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Notes/NoteCompanions.h"
#include "UI/Notes/NoteWidgets.h"
#include "UI/Notes/WordHighlightText.h"

#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

/// The title row's record button: a dot (red while recording, else the accent colour) and
/// "Record" or the elapsed time, on the dot's colour at 15 %.
class RecordButton : public QAbstractButton {
public:
    explicit RecordButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(12, QFont::Medium));
        setAccessibleName(QStringLiteral("Record"));
    }
    void setRecording(bool recording, const QString& label)
    {
        m_recording = recording;
        setText(label);
        setAccessibleName(recording ? QStringLiteral("Stop recording") : QStringLiteral("Record"));
        updateGeometry();
        update();
    }
    bool isRecording() const { return m_recording; }
    QColor dotColor() const { return m_recording ? Theme::themeError() : Color::accent(); }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        const int textWidth = std::max(fm.horizontalAdvance(text()), fm.horizontalAdvance(QStringLiteral("00:00")));
        return {10 + 10 + 4 + textWidth + 10, fm.height() + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor dot = dotColor();
        if (!isEnabled())
            p.setOpacity(0.4);
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(back, ScreenWidgets::withAlpha(dot, isDown() ? 0.3 : 0.15));
        p.setBrush(dot);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(10, (height() - 10) / 2.0, 10, 10));
        p.setPen(Theme::themeTextPrimary());
        p.setFont(font());
        p.drawText(QRect(24, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_recording = false;
};

namespace {
QColor detailSecondary() { return Theme::themeTextSecondary(); }

QWidget* row(QWidget* parent, int spacing, QHBoxLayout** layout)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    *layout = h;
    return w;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}
}

// ---- tabs -------------------------------------------------------------------------------------

QString NoteDetailView::rawValue(NoteTab tab)
{
    switch (tab) {
    case NoteTab::transcript: return QStringLiteral("Transcript");
    case NoteTab::summary: return QStringLiteral("Summary");
    case NoteTab::study: return QStringLiteral("Study");
    case NoteTab::info: return QStringLiteral("Info");
    }
    return {};
}

std::optional<NoteDetailView::NoteTab> NoteDetailView::tabFromRawValue(const QString& raw)
{
    for (NoteTab tab : allTabs())
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

QList<NoteDetailView::NoteTab> NoteDetailView::allTabs() { return {NoteTab::transcript, NoteTab::summary, NoteTab::study, NoteTab::info}; }

// ---- frame ------------------------------------------------------------------------------------

NoteDetailView::NoteDetailView(qint64 persistentId, NoteScreenServices services, QWidget* parent)
    : QWidget(parent), m_id(persistentId), m_services(std::move(services))
{
    setObjectName(QStringLiteral("NoteDetailView"));
    m_note = m_services.store->note(m_id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildTabBar());
    column->addWidget(ScreenWidgets::line(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notePage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(24, 24, 24, 24);
    pageColumn->setSpacing(16);
    m_pages << buildTranscriptTab() << buildSummaryTab();
    m_pages << (m_services.makeStudyPanel ? m_services.makeStudyPanel(m_id, page) : NoteCompanions::makeStudyPanel(m_note ? m_note->id : QString(), page));
    m_infoContent = new QWidget(page);
    m_infoLayout = new QVBoxLayout(m_infoContent);
    m_infoLayout->setContentsMargins(0, 0, 0, 0);
    m_infoLayout->setSpacing(12);
    m_pages << m_infoContent;
    const QStringList names{QStringLiteral("transcriptPage"), QStringLiteral("summaryPage"), QStringLiteral("studyPage"), QStringLiteral("infoPage")};
    for (int i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->setParent(page);
        m_pages[i]->setObjectName(names[i]);
        pageColumn->addWidget(m_pages[i]);
    }
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    m_playbackTimer.setInterval(50);
    connect(&m_playbackTimer, &QTimer::timeout, this, &NoteDetailView::playbackTick);

    NoteRecorder& recorder = m_services.recording->recorder();
    connect(&recorder, &NoteRecorder::isRecordingChanged, this, &NoteDetailView::refreshRecordButton);
    connect(&recorder, &NoteRecorder::recordingDurationChanged, this, &NoteDetailView::refreshRecordButton);
    connect(m_services.store, &NoteStore::changed, this, &NoteDetailView::refresh);
    connect(m_services.transcriber, &NoteTranscriber::isTranscribingChanged, this, [this](qint64 id) {
        if (id == m_id)
            refresh();
    });
    connect(m_services.transcriber, &NoteTranscriber::wordsStored, this, [this](qint64 id, const QString&, const QList<TimedWord>& words) {
        if (id != m_id)
            return;
        m_timedWords = words;
        refresh();
    });
    connect(m_services.summaries, &NoteSummaryGenerator::stateChanged, this, [this](qint64 id) {
        if (id == m_id)
            refresh();
    });
    if (m_services.dictation) {
        connect(m_services.dictation, &PendingDictation::changed, this, &NoteDetailView::insertDictatedText);
        // A dictation started in any of the note's fields is the note's (into the transcript or
        // the notes, whichever had the focus last), not a plain insertion into the field.
        setProperty(OwnTextField::takesDictationItself, true);
    }
    refresh();
    selectTab(NoteTab::transcript);
}

NoteDetailView::~NoteDetailView()
{
    handleDisappear();
    if (m_versionHistory)
        delete m_versionHistory;
}

std::optional<Meeting> NoteDetailView::note() const { return m_services.store->note(m_id); }

void NoteDetailView::changeNote(const std::function<void(Meeting&)>& change) { m_services.store->update(m_id, change); }

void NoteDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        handleAppear();
}

void NoteDetailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        handleDisappear();
}

void NoteDetailView::handleAppear()
{
    if (m_note && m_editor && m_editor->toPlainText() != m_note->transcriptText) {
        m_syncingEditor = true;
        m_editor->setPlainText(m_note->transcriptText);
        m_syncingEditor = false;
    }
    selectTab(NoteTab::transcript);
    setupAudioPlayer();
    QPointer<NoteDetailView> self(this);
    QTimer::singleShot(300, this, [self] {
        if (!self)
            return;
        if (self->m_editor && self->m_editor->isVisible())
            self->m_editor->setFocus(Qt::OtherFocusReason);
        self->trackFocus(DictationTarget::transcript);
    });
}

void NoteDetailView::handleDisappear()
{
    if (m_player)
        m_player->pause();
    m_playbackTimer.stop();
    m_isPlaying = false;
}

bool NoteDetailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::FocusIn)
        trackFocus(DictationTarget::transcript);
    if (watched == m_newTagField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            addTag();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NoteDetailView::trackFocus(DictationTarget target) { m_lastFocusedField = target; }

// ---- header -----------------------------------------------------------------------------------

QWidget* NoteDetailView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("noteHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(24, 24, 24, 12);
    column->setSpacing(12);

    QHBoxLayout* titleRow = nullptr;
    column->addWidget(row(header, 12, &titleRow));
    m_title = new QLineEdit(header);
    m_title->setObjectName(QStringLiteral("noteTitle"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setFrame(false);
    m_title->setFont(Theme::font(22, QFont::Bold, Theme::FontDesign::Rounded));
    m_title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) { changeNote([&](Meeting& n) { n.title = text; }); });
    titleRow->addWidget(m_title, 1);

    m_record = new RecordButton(header);
    m_record->setObjectName(QStringLiteral("recordButton"));
    connect(m_record, &QAbstractButton::clicked, this, &NoteDetailView::toggleRecording);
    titleRow->addWidget(m_record);

    m_export = new QToolButton(header);
    m_export->setObjectName(QStringLiteral("exportMenu"));
    m_export->setAccessibleName(QStringLiteral("Export"));
    m_export->setToolTip(QStringLiteral("Export"));
    m_export->setAutoRaise(true);
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_export->setIcon(Icons::symbol(QStringLiteral("square.and.arrow.up"), detailSecondary()));
    m_export->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_export);
    for (const NoteExportFormat& format : noteExportFormats()) {
        if (format.isSubtitle && format.extension == QStringLiteral("srt"))
            menu->addSeparator();
        menu->addAction(format.menuTitle, this, [this, format] { exportNote(format); });
    }
    m_export->setMenu(menu);
    titleRow->addWidget(m_export);

    m_pin = new SymbolButton(QStringLiteral("pin"), [] { return detailSecondary(); }, 16, header);
    m_pin->setObjectName(QStringLiteral("pinButton"));
    m_pin->setToolTip(QStringLiteral("Pin"));
    connect(m_pin, &QAbstractButton::clicked, this, &NoteDetailView::togglePin);
    titleRow->addWidget(m_pin);
    auto* trash = new SymbolButton(QStringLiteral("trash"), [] { return detailSecondary(); }, 16, header);
    trash->setObjectName(QStringLiteral("deleteButton"));
    trash->setAccessibleName(QStringLiteral("Delete note"));
    trash->setToolTip(QStringLiteral("Delete note"));
    connect(trash, &QAbstractButton::clicked, this, &NoteDetailView::deleteNote);
    titleRow->addWidget(trash);

    QHBoxLayout* tags = nullptr;
    QWidget* tagsRow = row(header, 4, &tags);
    tagsRow->setObjectName(QStringLiteral("tagsRow"));
    column->addWidget(tagsRow);
    m_tagsRow = tags;
    m_newTagField = new QLineEdit(header);
    m_newTagField->setObjectName(QStringLiteral("newTagField"));
    m_newTagField->setPlaceholderText(QStringLiteral("Tag"));
    m_newTagField->setAccessibleName(QStringLiteral("New tag"));
    m_newTagField->setFont(Theme::font(11, QFont::Normal));
    m_newTagField->setFixedWidth(80 + 16);
    m_newTagField->setFrame(false);
    m_newTagField->setTextMargins(8, 4, 8, 4);
    m_newTagField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 6px; }").arg(Theme::themeInputBackground().name()));
    m_newTagField->installEventFilter(this);
    m_newTagField->hide();
    connect(m_newTagField, &QLineEdit::textEdited, this, [this](const QString& text) { m_newTag = text; });

    m_playerView = buildPlayer();
    column->addWidget(m_playerView);
    return header;
}

QWidget* NoteDetailView::buildTabBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("noteTabBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(24, 0, 24, 0);
    h->setSpacing(0);
    for (NoteTab tab : allTabs()) {
        auto* button = new CapsuleChip(rawValue(tab), Theme::font(13, QFont::Normal), [] { return detailSecondary(); }, [] { return QColor(Qt::transparent); },
                                       QMargins(16, 8, 16, 8), bar);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        h->addWidget(button);
        m_tabButtons << button;
    }
    h->addStretch(1);
    return bar;
}

void NoteDetailView::selectTab(NoteTab tab)
{
    m_selectedTab = tab;
    const QList<NoteTab> tabs = allTabs();
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(tabs[i] == tab);
    refreshTabBar();
}

void NoteDetailView::refreshTabBar()
{
    const QList<NoteTab> tabs = allTabs();
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const bool selected = tabs[i] == m_selectedTab;
        auto* chip = static_cast<CapsuleChip*>(m_tabButtons[i]);
        chip->setFont(Theme::font(13, selected ? QFont::DemiBold : QFont::Normal));
        chip->setInk(selected ? ColorSource([] { return Color::accent(); }) : ColorSource([] { return detailSecondary(); }));
        chip->setProperty("selectedTab", selected);
    }
}

// ---- refresh ----------------------------------------------------------------------------------

void NoteDetailView::refresh()
{
    m_note = m_services.store->note(m_id);
    if (!m_note) {
        if (m_player)
            m_player->pause();
        m_playbackTimer.stop();
        m_isPlaying = false;
        emit noteGone();
        return;
    }
    const Meeting& n = *m_note;
    if (m_title->text() != n.title && !m_title->hasFocus())
        m_title->setText(n.title);
    m_export->setVisible(!n.transcriptText.isEmpty() || !n.notes.isEmpty());
    m_pin->setSymbol(n.isPinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    m_pin->setColor(n.isPinned ? ColorSource([] { return Color::accent(); }) : ColorSource([] { return detailSecondary(); }));
    m_pin->setAccessibleName(n.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    refreshTags(n);
    m_playerView->setVisible(n.resolvedAudioURL().has_value());
    refreshRecordButton();
    refreshPlayerControls();
    refreshTranscript(n);
    refreshSummary(n);
    refreshInfo(n);
}

void NoteDetailView::refreshRecordButton()
{
    const NoteRecorder& recorder = m_services.recording->recorder();
    m_record->setRecording(recorder.isRecording(), recorder.isRecording() ? formatTime(recorder.recordingDuration()) : QStringLiteral("Record"));
    m_record->setEnabled(!isTranscribing());
}

bool NoteDetailView::isTranscribing() const { return m_services.transcriber->isTranscribing(m_id); }

// ---- tags -------------------------------------------------------------------------------------

void NoteDetailView::refreshTags(const Meeting& note)
{
    const QMap<QString, QString> colors = note.tagColors();
    QString colorKey;
    for (auto it = colors.begin(); it != colors.end(); ++it)
        colorKey += it.key() + QLatin1Char('=') + it.value() + QLatin1Char(';');
    if (note.tags == m_renderedTags && colorKey == m_renderedTagColors && m_tagsRow->count() > 0)
        return;
    m_renderedTags = note.tags;
    m_renderedTagColors = colorKey;
    m_tagsRow->removeWidget(m_newTagField);
    clearLayout(m_tagsRow);
    QWidget* owner = m_tagsRow->parentWidget();
    for (const QString& tag : note.tags) {
        const QColor ink = tagColor(tag);
        auto* chip = new CapsuleBox([ink] {
            QColor fill = ink;
            fill.setAlphaF(0.15);
            return fill;
        }, owner);
        chip->setObjectName(QStringLiteral("tag:") + tag);
        auto* h = new QHBoxLayout(chip);
        h->setContentsMargins(8, 4, 8, 4);
        h->setSpacing(4);
        h->addWidget(NoteWidgets::label(tag, Theme::font(11, QFont::Medium), ink, chip));
        auto* remove = new SymbolButton(QStringLiteral("xmark"), [ink] { return ink; }, 9, chip);
        remove->setAccessibleName(QStringLiteral("Remove tag ") + tag);
        connect(remove, &QAbstractButton::clicked, this, [this, tag] { removeTag(tag); });
        h->addWidget(remove);
        m_tagsRow->addWidget(chip);
    }
    m_tagsRow->addWidget(m_newTagField);
    m_newTagField->setVisible(m_isEditingTags);
    auto* add = new SymbolButton(QStringLiteral("plus.circle"), [] { return detailSecondary(); }, 14, owner);
    add->setObjectName(QStringLiteral("addTagButton"));
    add->setAccessibleName(QStringLiteral("Add tag"));
    connect(add, &QAbstractButton::clicked, this, [this] { setEditingTags(!m_isEditingTags); });
    m_tagsRow->addWidget(add);
    m_tagsRow->addStretch(1);
}

QColor NoteDetailView::tagColor(const QString& tag) const
{
    const QMap<QString, QString> colors = m_note ? m_note->tagColors() : QMap<QString, QString>{};
    if (!colors.isEmpty() && colors.contains(tag))
        return Color::hex(colors.value(tag));
    return Color::accent();
}

void NoteDetailView::setEditingTags(bool editing)
{
    m_isEditingTags = editing;
    m_newTagField->setVisible(editing);
    if (editing) {
        m_newTagField->setText(m_newTag);
        m_newTagField->setFocus(Qt::OtherFocusReason);
        offerTags();
    }
}

QStringList NoteDetailView::offeredTags() const
{
    QStringList offered;
    if (m_services.suggestedTags)
        for (const QString& tag : m_services.suggestedTags())
            if (!m_note || !m_note->tags.contains(tag))
                offered << tag;
    return offered;
}

void NoteDetailView::offerTags()
{
    // The tags of Settings → Tags that the note does not have yet, to pick from or to complete
    // what is typed; picking one adds it.
    const QStringList offered = offeredTags();
    delete m_newTagField->completer();
    if (offered.isEmpty())
        return;
    auto* completer = new QCompleter(offered, m_newTagField);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setObjectName(QStringLiteral("tagSuggestions"));
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& tag) {
        m_newTag = tag;
        addTag();
    });
    m_newTagField->setCompleter(completer);
    if (m_newTag.isEmpty()) {
        completer->setCompletionPrefix(QString());
        completer->complete();
    }
}

void NoteDetailView::setNewTag(const QString& text)
{
    m_newTag = text;
    m_newTagField->setText(text);
}

void NoteDetailView::addTag()
{
    QString tag = m_newTag;
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!tag.isEmpty() && blank(tag.front()))
        tag.remove(0, 1);
    while (!tag.isEmpty() && blank(tag.back()))
        tag.chop(1);
    const bool add = !tag.isEmpty() && m_note && !m_note->tags.contains(tag);
    m_newTag.clear();
    m_newTagField->clear();
    setEditingTags(false);
    if (add)
        changeNote([&](Meeting& n) {
            if (!n.tags.contains(tag))
                n.tags.append(tag);
        });
}

void NoteDetailView::removeTag(const QString& tag)
{
    changeNote([&](Meeting& n) { n.tags.removeAll(tag); });
}

void NoteDetailView::togglePin()
{
    changeNote([](Meeting& n) { n.isPinned = !n.isPinned; });
}

void NoteDetailView::deleteNote()
{
    if (m_player)
        m_player->pause();
    m_playbackTimer.stop();
    m_isPlaying = false;
    m_services.store->remove(m_id);
}

void NoteDetailView::openAsCanvas()
{
    if (!m_note)
        return;
    QString message;
    const bool opened = NoteCompanions::openCanvas(m_note->id, &message);
    m_canvasMessage->setText(opened ? QString() : message);
    m_canvasMessage->setVisible(!opened);
}

// ---- info -------------------------------------------------------------------------------------

void NoteDetailView::refreshInfo(const Meeting& note)
{
    const QList<SyncDiarizedSegment> segments = note.hasDiarization ? note.speakerSegments() : QList<SyncDiarizedSegment>{};
    QStringList keyParts{noteDateText(note.createdAt), QString::number(note.duration), note.sttEngineUsed.value_or(QStringLiteral("\x01")),
                         note.transcriptionTypeName, note.transcriptionTypeIcon, note.hasDiarization ? QStringLiteral("d") : QString()};
    if (note.speakerSegmentsData && note.hasDiarization)
        keyParts << QString::fromLatin1(note.speakerSegmentsData->toBase64());
    const QString key = keyParts.join(QChar(0x1F));
    if (key == m_renderedInfoKey)
        return;
    m_renderedInfoKey = key;
    clearLayout(m_infoLayout);
    QHBoxLayout* facts = nullptr;
    QWidget* factsRow = row(m_infoContent, 12, &facts);
    factsRow->setObjectName(QStringLiteral("infoFacts"));
    const QFont small = Theme::font(11, QFont::Medium);
    auto fact = [&](const QString& symbol, const QString& text, const QColor& color, const QString& name) {
        QHBoxLayout* item = nullptr;
        QWidget* w = row(factsRow, 4, &item);
        w->setObjectName(name);
        item->addWidget(ScreenWidgets::symbol(symbol, color, 12, w));
        item->addWidget(NoteWidgets::label(text, small, color, w));
        facts->addWidget(w);
    };
    fact(QStringLiteral("calendar"), noteDateText(note.createdAt), detailSecondary(), QStringLiteral("info:date"));
    if (note.duration > 0)
        fact(QStringLiteral("clock"), note.formattedDuration(), detailSecondary(), QStringLiteral("info:duration"));
    if (note.sttEngineUsed)
        fact(QStringLiteral("waveform"), *note.sttEngineUsed, detailSecondary(), QStringLiteral("info:engine"));
    fact(note.transcriptionTypeIcon, note.transcriptionTypeName, Color::accent(), QStringLiteral("info:type"));
    facts->addStretch(1);
    m_infoLayout->addWidget(factsRow);
    if (!note.hasDiarization)
        return;
    m_infoLayout->addWidget(ScreenWidgets::line(m_infoContent));
    auto* speakers = new QWidget(m_infoContent);
    speakers->setObjectName(QStringLiteral("speakersSection"));
    auto* column = new QVBoxLayout(speakers);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(NoteWidgets::label(QStringLiteral("Speakers"), Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), speakers));
    QSet<QString> names;
    for (const SyncDiarizedSegment& s : segments)
        names.insert(s.speaker.displayName);
    for (const QString& name : names) {
        QHBoxLayout* line = nullptr;
        QWidget* w = row(speakers, 8, &line);
        w->setObjectName(QStringLiteral("speaker:") + name);
        auto* dot = new QLabel(w);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(Color::accent().name()));
        line->addWidget(dot);
        line->addWidget(NoteWidgets::label(name, Theme::themeBody(), Theme::themeTextPrimary(), w));
        line->addStretch(1);
        column->addWidget(w);
    }
    auto* count = NoteWidgets::label(CountText::of(segments.size(), QStringLiteral("segment"), QStringLiteral("segments")), Theme::themeCaption(), detailSecondary(), speakers);
    count->setObjectName(QStringLiteral("segmentCount"));
    column->addWidget(count);
    m_infoLayout->addWidget(speakers);
}

// ---- recording and dictation ------------------------------------------------------------------

void NoteDetailView::toggleRecording()
{
    if (isTranscribing())
        return;
    NoteRecordingSession& recording = *m_services.recording;
    if (recording.recorder().isStarting())
        return; // the microphone is opening
    if (!recording.recorder().isRecording()) {
        auto started = recording.start(m_id);
        if (!started)
            StdoutLog::line(QStringLiteral("NoteDetail"), QStringLiteral("Failed to start recording: ") + started.error());
        refreshRecordButton();
        return;
    }
    const auto stopped = recording.stop(m_id);
    refreshRecordButton();
    if (!stopped)
        return;
    setupAudioPlayer();
    m_services.transcriber->transcribe(m_id, stopped->path);
}

void NoteDetailView::insertDictatedText()
{
    if (!isVisible() || !m_services.dictation)
        return;
    const std::optional<QString> text = m_services.dictation->take();
    if (!text)
        return;
    const DictationTarget target = m_lastFocusedField;
    changeNote([&](Meeting& n) { NoteDictation::insert(n, *text, target); });
}

#include "moc_NoteDetailView.cpp"
