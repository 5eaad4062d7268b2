#include "UI/MainWindow/ReadAloudView.h"

#include "Base/FileSaveManager.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Dictation/OwnTextField.h"
#include "Speech/KokoroTTSEngine.h"
#include "Speech/VoiceCloneTTSEngine.h"
#include "State/DictationStatus.h"
#include "State/ModelSelection.h"
#include "State/ReadAloudControl.h"
#include "State/ReadAloudStatus.h"
#include "State/VoiceLibrary.h"
#include "State/WindowState.h"
#include "UI/Kit/FlowLayout.h"
#include "UI/Kit/PermissionBanner.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/MainWindow/VoiceTabIcons.h"
#include "UI/MainWindow/EngineOptionsView.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr int kSpeedMin = 5, kSpeedMax = 20; // tenths: 0.5x to 2.0x
const QString kNone = QStringLiteral("none");

QLabel* caption(const QString& text, QWidget* parent)
{
    return ScreenWidgets::text(text, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), parent);
}

/// The frame of the editor: control background, radius 12, separator outline.
Card* framed(QWidget* inner, QWidget* parent, const QMargins& margins)
{
    auto* card = new Card(parent, Theme::themeSurface(), Theme::themeBorder(), 12);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(margins);
    inner->setParent(card);
    layout->addWidget(inner);
    return card;
}

/// A picker in the body text's size, the desktop's own menu look.
void pickerLook(QComboBox* picker)
{
    picker->setFont(Theme::font(14, QFont::Normal));
    picker->setMinimumHeight(34);
}

void accentSlider(QSlider* slider)
{
    QPalette pal = slider->palette();
    pal.setColor(QPalette::Highlight, Color::accent());
    slider->setPalette(pal);
}

/// A section header of the voice menu: bold, not selectable.
void addSectionHeader(QComboBox* menu, const QString& title)
{
    menu->addItem(title);
    auto* model = qobject_cast<QStandardItemModel*>(menu->model());
    if (QStandardItem* header = model ? model->item(menu->count() - 1) : nullptr) {
        header->setFlags(Qt::NoItemFlags);
        QFont f = menu->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        f.setBold(true);
        header->setFont(f);
    }
}

void setReason(QWidget* w, bool enabled, const QString& reason)
{
    w->setEnabled(enabled);
    w->setToolTip(enabled ? QString() : reason);
}
}

// ---- the tab ----------------------------------------------------------------------------------

ReadAloudView::ReadAloudView(Dependencies state, ScreenServices services, VoiceSupport support, QWidget* parent)
    : QWidget(parent), m_state(state), m_services(std::move(services)), m_support(std::move(support))
{
    setObjectName(QStringLiteral("readAloudView"));
    ensureVoiceTabIcons();
    // The column is taller than a short window: the pane scrolls instead of squeezing it.
    m_column = ScreenWidgets::scrollingColumn(this);
    QWidget* content = m_column->parentWidget();

    auto* header = new QHBoxLayout;
    header->addWidget(ScreenWidgets::text(QStringLiteral("Read Aloud"), ScreenWidgets::tabTitleFont(), Theme::themeTextPrimary(), content));
    header->addStretch();
    m_column->addLayout(header);

    m_downloadSlot = new QWidget(content);
    auto* slot = new QVBoxLayout(m_downloadSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_downloadSlot);

    // Language.
    auto* language = new QVBoxLayout;
    language->setSpacing(12);
    language->addWidget(caption(QStringLiteral("Language"), content));
    m_languagePicker = new QComboBox;
    pickerLook(m_languagePicker);
    m_languagePicker->setAccessibleName(QStringLiteral("Select Language"));
    m_languagePicker->addItems(availableLanguages());
    connect(m_languagePicker, &QComboBox::activated, this, [this](int index) { setSelectedLanguage(m_languagePicker->itemText(index)); });
    m_languagePicker->setParent(content);
    language->addWidget(m_languagePicker);
    m_column->addLayout(language);

    m_column->addWidget(buildVoiceBlock(content));

    m_engineOptions = new EngineOptionsView(m_state.models, VoiceCloneTTSEngine::shared(), m_support.noCloningModels, content);
    m_column->addWidget(m_engineOptions);

    m_infoRow = new QWidget(content);
    auto* info = new QHBoxLayout(m_infoRow);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(12);
    m_infoIcon = new QLabel(m_infoRow);
    m_infoIcon->setFixedSize(14, 14);
    info->addWidget(m_infoIcon, 0, Qt::AlignTop);
    m_infoText = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), m_infoRow);
    m_infoText->setObjectName(QStringLiteral("engineInfo"));
    info->addWidget(m_infoText, 1);
    m_column->addWidget(m_infoRow);

    // The text.
    auto* text = new QVBoxLayout;
    text->setSpacing(12);
    text->addWidget(caption(QStringLiteral("Enter text to read"), content));
    m_editor = new QPlainTextEdit;
    m_editor->setAccessibleName(QStringLiteral("Text to read"));
    // The view appends a dictation to the text to read itself (takeDictatedText).
    m_editor->setProperty(OwnTextField::takesDictationItself, true);
    m_editor->setFont(Theme::font(14, QFont::Normal));
    m_editor->setFrameShape(QFrame::NoFrame);
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Theme::themeTextPrimary());
    m_editor->setPalette(pal);
    m_editor->setMinimumHeight(150);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &ReadAloudView::refreshButtons);
    text->addWidget(framed(m_editor, content, QMargins(8, 8, 8, 8)), 1);
    m_column->addLayout(text, 1);

    // The save notice.
    m_saveBanner = new Card(content, ScreenWidgets::withAlpha(ScreenWidgets::green(), 0.1), QColor(), 8);
    m_saveBanner->setObjectName(QStringLiteral("saveBanner"));
    auto* saved = new QHBoxLayout(m_saveBanner);
    saved->setContentsMargins(12, 12, 12, 12);
    saved->setSpacing(12);
    saved->addWidget(ScreenWidgets::symbol(QStringLiteral("checkmark.circle.fill"), ScreenWidgets::green(), 14, m_saveBanner));
    m_savedName = ScreenWidgets::elided(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), m_saveBanner);
    saved->addWidget(m_savedName, 1);
    m_reveal = new QPushButton(QStringLiteral("Show in File Manager"), m_saveBanner);
    m_reveal->setFlat(true);
    m_reveal->setFont(Theme::font(11, QFont::Normal));
    m_reveal->setCursor(Qt::PointingHandCursor);
    QPalette link = m_reveal->palette();
    link.setColor(QPalette::ButtonText, Color::accent());
    m_reveal->setPalette(link);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (const auto& path = FileSaveManager::shared().lastSavedURL(); path && m_services.revealFile)
            m_services.revealFile(*path);
    });
    saved->addWidget(m_reveal);
    m_column->addWidget(m_saveBanner);

    m_column->addWidget(buildActionRow(content));

    // Progress while reading.
    m_progressBlock = new QWidget(content);
    auto* progress = new QVBoxLayout(m_progressBlock);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    m_progressBar = new QProgressBar(m_progressBlock);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    QPalette bar = m_progressBar->palette();
    bar.setColor(QPalette::Highlight, Color::accent());
    m_progressBar->setPalette(bar);
    progress->addWidget(m_progressBar);
    m_progressText = caption(QString(), m_progressBlock);
    m_progressText->setAlignment(Qt::AlignCenter);
    progress->addWidget(m_progressText);
    m_column->addWidget(m_progressBlock);

    // The tip, with the hotkey as it is bound.
    auto* tipCard = new Card(content, Theme::themeSurface(), QColor(), 12);
    auto* tipRow = new QHBoxLayout(tipCard);
    tipRow->setContentsMargins(12, 10, 12, 10);
    tipRow->setSpacing(8);
    tipRow->addWidget(ScreenWidgets::symbol(QStringLiteral("keyboard"), Color::accent(), 14, tipCard), 0, Qt::AlignTop);
    m_tip = caption(tipText(m_services.readAloudShortcut ? m_services.readAloudShortcut() : QString()), tipCard);
    m_tip->setObjectName(QStringLiteral("tip"));
    tipRow->addWidget(m_tip, 1);
    m_column->addWidget(tipCard);

    onChanges(this, {{m_state.reading, &ReadAloudStatus::isReadingChanged}, {m_state.reading, &ReadAloudStatus::isGeneratingAudioChanged},
        {m_state.reading, &ReadAloudStatus::isPausedReadingChanged}, {m_state.reading, &ReadAloudStatus::readingProgressChanged},
        {m_state.voices, &VoiceLibrary::selectedVoiceChanged}, {m_state.reading, &ReadAloudStatus::speechRateChanged}}, [this] { refresh(); });
    for (auto signal : {&VoiceLibrary::designedVoicesChanged, &VoiceLibrary::clonedVoicesChanged, &VoiceLibrary::selectedVoiceChanged})
        connect(&m_state.voices, signal, this, &ReadAloudView::rebuildVoicePicker);
    connect(&m_state.models, &ModelSelection::downloadedModelsChanged, this, [this] {
        filterVoices();
        refresh();
    });
    connect(&m_state.models, &ModelSelection::activeDownloadsChanged, this, &ReadAloudView::refreshDownloadBanner);
    connect(&m_state.reading, &ReadAloudStatus::readAloudErrorChanged, this, &ReadAloudView::showErrorAlert);
    connect(&m_state.dictation, &DictationStatus::pendingDictationTextChanged, this, &ReadAloudView::takeDictatedText);
    connect(&m_state.reading, &ReadAloudStatus::pendingImportedTextChanged, this, &ReadAloudView::takeImportedText);
    FileSaveManager& files = FileSaveManager::shared();
    connect(&files, &FileSaveManager::showSaveSuccessChanged, this, &ReadAloudView::refreshSaveBanner);
    connect(&files, &FileSaveManager::lastSavedURLChanged, this, &ReadAloudView::refreshSaveBanner);

    filterVoices();
    // A file imported before the tab was built stands in the editor; text dictated before it
    // was built is not taken (only what arrives while it is shown).
    takeImportedText();
    refreshSaveBanner();
    refreshDownloadBanner();
    refresh();
    showErrorAlert();
}

ReadAloudView::~ReadAloudView()
{
    for (QMessageBox* box : {m_errorAlert.data(), m_qwen3Confirm.data(), m_exportAlert.data()})
        if (box)
            box->disconnect(this);
}

QWidget* ReadAloudView::buildVoiceBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(caption(QStringLiteral("Voice"), block));
    header->addStretch();
    m_count = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), block);
    m_count->setObjectName(QStringLiteral("voiceCount"));
    m_count->setWordWrap(false);
    header->addWidget(m_count);
    column->addLayout(header);
    m_voicePicker = new QComboBox;
    pickerLook(m_voicePicker);
    m_voicePicker->setAccessibleName(QStringLiteral("Select Voice"));
    connect(m_voicePicker, &QComboBox::activated, this, [this](int index) {
        selectVoice(m_voicePicker->itemData(index).toString());
        // The menu shows the selection, also when the choice changed nothing.
        rebuildVoicePicker();
    });
    m_voicePicker->setParent(block);
    column->addWidget(m_voicePicker);
    m_qwen3Note = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), block);
    m_qwen3Note->setObjectName(QStringLiteral("qwen3Note"));
    column->addWidget(m_qwen3Note);
    return block;
}

QWidget* ReadAloudView::buildActionRow(QWidget* parent)
{
    // The buttons, then the speed; the row wraps in a narrow window instead of overflowing it.
    auto* row = new QWidget(parent);
    auto* line = new FlowLayout(16, row);
    line->setContentsMargins(0, 0, 0, 0);
    auto button = [row, line](const QString& text, const QString& icon, ButtonStyle style, auto action, auto* self) {
        auto* b = new StyledButton(text, style, row);
        b->setIcon(Icons::symbol(icon, std::holds_alternative<PrimaryButtonStyle>(style) ? Color::accentContrastText() : Theme::themeTextPrimary()));
        QObject::connect(b, &QPushButton::clicked, self, action);
        line->addWidget(b);
        return b;
    };
    m_stream = button(QStringLiteral("Stream Speech"), QStringLiteral("play.fill"), PrimaryButtonStyle{}, [this] { streamSpeech(); }, this);
    m_generate = button(QStringLiteral("Generate Speech"), QStringLiteral("waveform"), SecondaryButtonStyle{}, [this] { generateSpeech(); }, this);
    m_pause = button(QStringLiteral("Pause"), QStringLiteral("pause.fill"), PrimaryButtonStyle{}, [this] { pauseOrResume(); }, this);
    m_stop = button(QStringLiteral("Stop"), QStringLiteral("stop.fill"), SecondaryButtonStyle{}, [this] { stop(); }, this);
    m_export = button(QStringLiteral("Export Audio"), QStringLiteral("square.and.arrow.down"), SecondaryButtonStyle{}, [this] { startExport(); }, this);

    auto* speed = new QWidget(row);
    auto* speedRow = new QHBoxLayout(speed);
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->setSpacing(12);
    QLabel* label = caption(QStringLiteral("Speed:"), speed);
    label->setWordWrap(false);
    speedRow->addWidget(label);
    m_speed = new QSlider(Qt::Horizontal, speed);
    m_speed->setRange(kSpeedMin, kSpeedMax);
    m_speed->setFixedWidth(100);
    m_speed->setAccessibleName(QStringLiteral("Speed"));
    accentSlider(m_speed);
    connect(m_speed, &QSlider::valueChanged, this, [this](int tenths) { m_state.reading.setSpeechRate(tenths / 10.0); });
    speedRow->addWidget(m_speed);
    m_speedText = caption(QString(), speed);
    m_speedText->setWordWrap(false);
    m_speedText->setMinimumWidth(40);
    speedRow->addWidget(m_speedText);
    speed->setMinimumHeight(m_stream->sizeHint().height());
    line->addWidget(speed);
    return row;
}

// ---- view state -------------------------------------------------------------------------------

QWidget* ReadAloudView::saveBanner() const { return m_saveBanner; }
QMessageBox* ReadAloudView::errorAlert() const { return m_errorAlert; }
QMessageBox* ReadAloudView::qwen3Confirmation() const { return m_qwen3Confirm; }
QMessageBox* ReadAloudView::exportAlert() const { return m_exportAlert; }

QString ReadAloudView::textToRead() const { return m_editor->toPlainText(); }

void ReadAloudView::setTextToRead(const QString& text) { m_editor->setPlainText(text); }

void ReadAloudView::setSelectedLanguage(const QString& language)
{
    if (!availableLanguages().contains(language))
        return;
    m_selectedLanguage = language;
    m_languagePicker->setCurrentIndex(int(availableLanguages().indexOf(language)));
    filterVoices();
}

bool ReadAloudView::kokoroDownloaded() const { return m_state.models.downloadedModels().contains(QLatin1String(ModelSelection::kokoroModelId)); }

void ReadAloudView::filterVoices()
{
    m_voices = filterVoices(m_selectedLanguage, kokoroDownloaded());
    rebuildVoicePicker();
}

int ReadAloudView::voiceCount() const
{
    // The voices that can be chosen and speak here: the system voice always.
    const qsizetype qwen3 = m_support.qwen3Unavailable ? 0 : m_voices.qwen3.size();
    const qsizetype cloned = m_support.clonedUnavailable ? 0 : m_state.voices.clonedVoices().size();
    const qsizetype designed = m_support.designedUnavailable ? 0 : m_state.voices.designedVoices().size();
    return int(1 + cloned + designed + m_voices.kokoro.size() + qwen3);
}

VoiceOption ReadAloudView::systemVoice()
{
    // The installed voices do not change while the app runs: looked up once.
    static const VoiceOption voice = [] {
        const std::optional<VoiceOption> installed = VoiceOption::defaultVoice();
        return VoiceOption::system(installed ? installed->identifier() : QString(), QStringLiteral("System Voice"));
    }();
    return voice;
}

std::optional<QString> ReadAloudView::cannotSpeak(const VoiceOption& voice) const
{
    switch (voice.kind()) {
    case VoiceOption::Kind::system: return std::nullopt;
    case VoiceOption::Kind::kokoro: return kokoroDownloaded() ? std::nullopt : std::optional(ReadAloudEngine::kokoroMissingText());
    case VoiceOption::Kind::qwen3: return m_support.qwen3Unavailable;
    case VoiceOption::Kind::supertonic3: return VoiceOption::cannotSpeakHere(VoiceOption::Kind::supertonic3);
    case VoiceOption::Kind::cloned: return m_support.clonedUnavailable;
    case VoiceOption::Kind::designed: return m_support.designedUnavailable;
    }
    return std::nullopt;
}

VoiceOption ReadAloudView::speakingVoice() const
{
    const std::optional<VoiceOption>& selected = m_state.voices.selectedVoice();
    if (!selected || cannotSpeak(*selected))
        return systemVoice();
    return *selected;
}

void ReadAloudView::rebuildVoicePicker()
{
    m_rebuildingPicker = true;
    m_voicePicker->clear();
    m_voicePicker->addItem(QStringLiteral("Select an AI Voice"), kNone);
    auto* model = qobject_cast<QStandardItemModel*>(m_voicePicker->model());
    auto add = [this](const QString& name, const QString& id) { m_voicePicker->addItem(name, id); };
    // Listed, greyed and not choosable: a voice that cannot speak here.
    auto grey = [this, model](const std::optional<QString>& reason) {
        if (!reason || !model)
            return;
        QStandardItem* item = model->item(m_voicePicker->count() - 1);
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        item->setToolTip(*reason);
    };
    // The system voice always speaks: it reads whenever the chosen voice cannot.
    addSectionHeader(m_voicePicker, QStringLiteral("System Voice"));
    const VoiceOption system = systemVoice();
    add(system.name(), system.id());
    if (!m_voices.kokoro.isEmpty()) {
        addSectionHeader(m_voicePicker, QStringLiteral("Kokoro AI Voices"));
        for (const VoiceOption& v : std::as_const(m_voices.kokoro))
            add(v.name(), v.id());
    }
    if (!m_voices.qwen3.isEmpty()) {
        addSectionHeader(m_voicePicker, QStringLiteral("Qwen3 AI Voices"));
        for (const VoiceOption& v : std::as_const(m_voices.qwen3)) {
            add(v.name(), v.id());
            grey(m_support.qwen3Unavailable);
        }
    }
    if (!m_state.voices.designedVoices().isEmpty()) {
        addSectionHeader(m_voicePicker, QStringLiteral("Your Designed Voices"));
        for (const DesignedVoice& v : m_state.voices.designedVoices()) {
            add(v.name, VoiceOption::designed(v).id());
            grey(m_support.designedUnavailable);
        }
    }
    if (!m_state.voices.clonedVoices().isEmpty()) {
        addSectionHeader(m_voicePicker, QStringLiteral("Your Cloned Voices"));
        for (const ClonedVoice& v : m_state.voices.clonedVoices()) {
            add(v.name, VoiceOption::cloned(v).id());
            grey(m_support.clonedUnavailable);
        }
    }
    // The menu shows the voice that reads: the chosen one, or the system voice while the chosen
    // one cannot speak (the line under the menu says why).
    const VoiceOption speaking = speakingVoice();
    const int index = m_voicePicker->findData(speaking.id());
    // A voice without a row (another system voice) shows its name over an empty choice.
    m_voicePicker->setPlaceholderText(speaking.name());
    m_voicePicker->setCurrentIndex(index);
    m_rebuildingPicker = false;

    const int count = voiceCount();
    m_count->setText(count == 1 ? QStringLiteral("1 voice available") : QStringLiteral("%1 voices available").arg(count));
    const bool note = m_support.qwen3Unavailable && !m_voices.qwen3.isEmpty();
    m_qwen3Note->setVisible(note);
    m_qwen3Note->setText(note ? *m_support.qwen3Unavailable : QString());
}

void ReadAloudView::selectVoice(const QString& id)
{
    if (const VoiceOption system = systemVoice(); system.id() == id)
        return m_state.voices.setSelectedVoice(system);
    for (const VoiceOption& v : std::as_const(m_voices.kokoro))
        if (v.id() == id)
            return m_state.voices.setSelectedVoice(v);
    for (const VoiceOption& v : std::as_const(m_voices.qwen3)) {
        if (v.id() != id)
            continue;
        if (m_support.qwen3Unavailable)
            return; // greyed: it cannot speak here
        if (m_support.isQwen3ModelDownloaded && m_support.isQwen3ModelDownloaded(QStringLiteral("base-1.7b")))
            return m_state.voices.setSelectedVoice(v);
        return askForQwen3(id);
    }
    // A voice that cannot speak here never becomes the reading voice (its row is greyed).
    for (const DesignedVoice& v : m_state.voices.designedVoices())
        if (VoiceOption::designed(v).id() == id)
            return m_support.designedUnavailable ? void() : m_state.voices.setSelectedVoice(VoiceOption::designed(v));
    for (const ClonedVoice& v : m_state.voices.clonedVoices())
        if (VoiceOption::cloned(v).id() == id)
            return m_support.clonedUnavailable ? void() : m_state.voices.setSelectedVoice(VoiceOption::cloned(v));
    // "none" (or an id no longer offered) leaves the selection as it is.
}

void ReadAloudView::askForQwen3(const QString& id)
{
    m_pendingQwen3VoiceId = id;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Download Qwen3 TTS Model?"),
                                QStringLiteral("This will download ~3.4 GB the first time you use a Qwen3 voice. The download starts automatically when you read text aloud."),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* select = box->addButton(QStringLiteral("Download && Select"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box, select] {
        // The button starts no download: the model is fetched when reading starts.
        if (box->clickedButton() == select && m_pendingQwen3VoiceId) {
            for (const VoiceOption& v : std::as_const(m_voices.qwen3))
                if (v.id() == *m_pendingQwen3VoiceId)
                    m_state.voices.setSelectedVoice(v);
        }
        m_pendingQwen3VoiceId.reset();
        rebuildVoicePicker();
    });
    m_qwen3Confirm = box;
    box->open();
}

// ---- reading ----------------------------------------------------------------------------------

void ReadAloudView::streamSpeech()
{
    if (textToRead().isEmpty() || m_isExporting)
        return;
    m_state.reader.readAloud(textToRead(), std::nullopt, true);
}

void ReadAloudView::generateSpeech()
{
    if (textToRead().isEmpty() || m_isExporting)
        return;
    m_state.reader.readAloud(textToRead(), std::nullopt, false);
}

void ReadAloudView::pauseOrResume()
{
    ReadAloudEngine* engine = m_state.reader.readAloudEngine();
    if (!engine || m_state.reading.isGeneratingAudio())
        return;
    if (m_state.reading.isPausedReading())
        engine->resume();
    else
        engine->pause();
}

void ReadAloudView::stop()
{
    if (ReadAloudEngine* engine = m_state.reader.readAloudEngine())
        engine->stop();
}

void ReadAloudView::refresh()
{
    const bool busy = m_state.reading.isReading() || m_state.reading.isGeneratingAudio();
    m_stream->setVisible(!busy);
    m_generate->setVisible(!busy);
    m_pause->setVisible(busy);
    m_stop->setVisible(busy);
    const bool paused = m_state.reading.isPausedReading();
    m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_pause->setIcon(Icons::symbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), Color::accentContrastText()));

    m_progressBlock->setVisible(busy);
    if (m_state.reading.isGeneratingAudio()) {
        m_progressBar->setRange(0, 0);
        m_progressText->setText(QStringLiteral("Generating..."));
    } else {
        m_progressBar->setRange(0, 1000);
        m_progressBar->setValue(int(std::clamp(m_state.reading.readingProgress(), 0.0, 1.0) * 1000));
        m_progressText->setText(QStringLiteral("Reading..."));
    }

    const std::optional<VoiceOption>& voice = m_state.voices.selectedVoice();
    m_engineOptions->setVisible(voice && voice->kind() == VoiceOption::Kind::cloned);
    std::optional<EngineInfo> info = engineInfo(voice, m_support);
    // The chosen voice cannot read now: the line says who reads instead and why.
    if (const std::optional<QString> why = voice ? cannotSpeak(*voice) : std::nullopt; info && why)
        info->text = QStringLiteral("%1 cannot read here, so the system voice reads. %2").arg(voice->name(), *why);
    m_infoRow->setVisible(info.has_value());
    if (info) {
        m_infoIcon->setPixmap(Icons::symbol(info->icon, Color::accent()).pixmap(14, 14));
        m_infoText->setText(info->text);
    }

    const int tenths = std::clamp(int(std::lround(m_state.reading.speechRate() * 10)), kSpeedMin, kSpeedMax);
    {
        QSignalBlocker block(m_speed);
        m_speed->setValue(tenths);
    }
    m_speedText->setText(QString::asprintf("%.1fx", tenths / 10.0));
    refreshButtons();
}

void ReadAloudView::refreshButtons()
{
    const bool empty = textToRead().isEmpty();
    const QString noText = QStringLiteral("Type or paste a text to read first.");
    const QString exporting = QStringLiteral("An export is running.");
    const QString whyNot = empty ? noText : exporting;
    setReason(m_stream, !empty && !m_isExporting, whyNot);
    setReason(m_generate, !empty && !m_isExporting, whyNot);
    setReason(m_pause, !m_state.reading.isGeneratingAudio(), QStringLiteral("The speech is still being generated."));

    const std::optional<VoiceOption>& voice = m_state.voices.selectedVoice();
    QString exportReason;
    if (empty)
        exportReason = QStringLiteral("Type or paste a text to export first.");
    else if (m_isExporting)
        exportReason = exporting;
    else if (m_state.reading.isReading())
        exportReason = QStringLiteral("Reading is under way.");
    else if (!canExport(voice))
        exportReason = QStringLiteral("Audio export renders Kokoro voices: choose a Kokoro voice to export.");
    else if (!kokoroDownloaded())
        exportReason = QStringLiteral("Download the Kokoro model in Models to export with its voices.");
    setReason(m_export, exportReason.isEmpty(), exportReason);
    m_export->setText(m_isExporting ? QStringLiteral("Exporting...") : QStringLiteral("Export Audio"));
}

void ReadAloudView::refreshSaveBanner()
{
    const FileSaveManager& files = FileSaveManager::shared();
    const bool shown = files.showSaveSuccess() && files.lastSavedURL();
    m_saveBanner->setVisible(shown);
    if (shown) {
        m_savedName->setFullText(QStringLiteral("Audio saved: ") + QFileInfo(*files.lastSavedURL()).fileName());
        setReason(m_reveal, bool(m_services.revealFile), QStringLiteral("This build cannot open the file manager."));
    }
}

void ReadAloudView::refreshDownloadBanner()
{
    // The voices' model downloading or loading: the voice-cloning engine's, and the Kokoro
    // model this tab reads with while the model sheet fetches it.
    std::optional<std::pair<QString, double>> shown;
    const VoiceCloneTTSEngine& cloning = VoiceCloneTTSEngine::shared();
    if (cloning.isDownloading || (cloning.loadingProgress > 0 && cloning.loadingProgress < 1))
        shown = {cloning.loadingStatus, cloning.loadingProgress};
    const auto kokoro = m_state.models.activeDownloads().constFind(QLatin1String(ModelSelection::kokoroModelId));
    if (!shown && kokoro != m_state.models.activeDownloads().constEnd() && !kokoro->isComplete && !kokoro->failureMessage)
        shown = {QStringLiteral("Downloading Kokoro voices..."),
                 kokoro->totalBytes > 0 ? double(kokoro->bytesDownloaded) / double(kokoro->totalBytes) : 0.0};
    delete m_downloadBanner;
    m_downloadBanner = nullptr;
    if (shown) {
        m_downloadBanner = new ModelDownloadBanner(shown->first, shown->second, m_downloadSlot);
        m_downloadSlot->layout()->addWidget(m_downloadBanner);
    }
    m_downloadSlot->setVisible(shown.has_value());
}

void ReadAloudView::showErrorAlert()
{
    const std::optional<ReadAloudEngine::ReadAloudError>& error = m_state.reading.readAloudError();
    if (!error) {
        if (m_errorAlert)
            m_errorAlert->close();
        return;
    }
    if (m_errorAlert) {
        m_errorAlert->setText(error->description());
        return;
    }
    using Kind = ReadAloudEngine::ReadAloudError::Kind;
    auto* box = new QMessageBox(QMessageBox::Warning, errorTitle(*error, m_state.voices.selectedVoice()), error->description(), QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->addButton(QMessageBox::Ok);
    QPushButton* kokoro = error->kind() == Kind::voiceCloningNotImplemented ? box->addButton(QStringLiteral("Use Kokoro Voice"), QMessageBox::ActionRole) : nullptr;
    QPushButton* download = error->kind() == Kind::modelNotDownloaded ? box->addButton(QStringLiteral("Download Model"), QMessageBox::ActionRole) : nullptr;
    connect(box, &QMessageBox::finished, this, [this, box, kokoro, download] {
        if (kokoro && box->clickedButton() == kokoro)
            m_state.voices.setSelectedVoice(VoiceOption::kokoro(QStringLiteral("af_heart"), QStringLiteral("Heart (US)")));
        if (download && box->clickedButton() == download)
            m_state.windows.setShowModelDownload(true);
        // Dismissed any way, the error is cleared.
        m_state.reading.setReadAloudError(std::nullopt);
    });
    m_errorAlert = box;
    box->open();
}

void ReadAloudView::takeImportedText()
{
    const std::optional<QString> imported = m_state.reading.pendingImportedText();
    if (!imported)
        return;
    m_state.reading.setPendingImportedText(std::nullopt);
    setTextToRead(*imported);
}

void ReadAloudView::takeDictatedText()
{
    const std::optional<QString> dictated = m_state.dictation.pendingDictationText();
    if (!dictated || dictated->isEmpty())
        return;
    setTextToRead(appendDictation(textToRead(), *dictated));
    m_state.dictation.setPendingDictationText(std::nullopt);
}

#include "moc_ReadAloudView.cpp"
