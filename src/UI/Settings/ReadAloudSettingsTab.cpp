#include "UI/Settings/ReadAloudSettingsTab.h"
#include "Speech/SettingsTable.h"

#include "State/ModelSelection.h"
#include "State/ReadAloudStatus.h"
#include "State/VoiceLibrary.h"
#include "State/WindowState.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "Speech/Qwen3TTSEngine.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <cmath>

namespace {
QString unavailable(VoiceOption::Kind kind) { return VoiceOption::cannotSpeakHere(kind).value_or(QString()); }

QWidget* freshHolder(QVBoxLayout* section, QWidget*& previous)
{
    // The old rows go later: one of their buttons may be the sender that asked for this.
    if (previous) {
        previous->hide();
        previous->setObjectName(QString());
        section->removeWidget(previous);
        previous->deleteLater();
    }
    auto* holder = new QWidget(section->parentWidget());
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    section->addWidget(holder);
    previous = holder;
    return holder;
}
}

ReadAloudSettingsTab::Dependencies ReadAloudSettingsTab::systemDependencies(const SettingsState& state)
{
    Dependencies s;
    s.systemVoices = [] { return VoiceOption::systemVoicesForLanguage(QStringLiteral("All")); };
    const SettingsState app = state;
    s.kokoroModelPresent = [app] {
        // Without a model store the state's downloaded set answers.
        if (ModelManager* manager = app.modelManager())
            return manager->isModelDownloaded(QString::fromLatin1(ModelSelection::kokoroModelId));
        return app.modelSelection().downloadedModels().contains(QString::fromLatin1(ModelSelection::kokoroModelId));
    };
    s.qwen3BasePresent = [] { return Qwen3TTSEngine::isModelDownloaded(QStringLiteral("base-1.7b")); };
    s.qwen3Runs = false;
    return s;
}

ReadAloudSettingsTab::ReadAloudSettingsTab(const SettingsContext& context, QWidget* parent)
    : ReadAloudSettingsTab(context, systemDependencies(context.state), parent)
{
}

ReadAloudSettingsTab::ReadAloudSettingsTab(const SettingsContext& context, Dependencies sources, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Read Aloud"), parent), m_state(context.state), m_sources(std::move(sources))
{
    const SettingsState state = m_state;

    QVBoxLayout* voice = section(QStringLiteral("Voice"));
    auto* block = new QVBoxLayout;
    block->setSpacing(12);
    block->addWidget(ScreenWidgets::text(QStringLiteral("Default Voice"), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(),
                                         voice->parentWidget()));
    m_picker = new QComboBox(voice->parentWidget());
    m_picker->setObjectName(QStringLiteral("defaultVoice"));
    m_picker->setAccessibleName(QStringLiteral("Default Voice"));
    m_picker->setMinimumWidth(320);
    m_picker->setMaxVisibleItems(24);
    block->addWidget(m_picker, 0, Qt::AlignLeft);
    QLabel* hint = ScreenWidgets::text(QStringLiteral("Selected voice will be used when reading text aloud via hotkey"),
                                       Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), voice->parentWidget());
    hint->setWordWrap(true);
    block->addWidget(hint);
    voice->addLayout(block);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_picker->itemData(index);
        if (id.isValid())
            selectVoiceId(id.toString());
        refreshPickerSelection();
    });

    auto* rate = new QSlider(Qt::Horizontal, voice->parentWidget());
    rate->setObjectName(QStringLiteral("speechRate"));
    rate->setAccessibleName(QStringLiteral("Speech Rate"));
    rate->setRange(5, 20); // 0.5x to 2.0x in steps of 0.1
    rate->setSingleStep(1);
    rate->setPageStep(1);
    rate->setMinimumWidth(220);
    QLabel* value = ScreenWidgets::text(QString(), Theme::font(13, QFont::Normal), Theme::themeTextSecondary(), voice->parentWidget());
    value->setObjectName(QStringLiteral("speechRateValue"));
    value->setFixedWidth(40);
    QHBoxLayout* line = row(voice, QStringLiteral("Speech Rate"));
    line->addWidget(rate);
    line->addWidget(value);
    auto refreshRate = [rate, value, state] {
        const QSignalBlocker block(rate);
        rate->setValue(int(std::lround(state.readAloudStatus().speechRate() * 10)));
        value->setText(rateText(state.readAloudStatus().speechRate()));
    };
    refreshRate();
    connect(&state.readAloudStatus(), &ReadAloudStatus::speechRateChanged, rate, refreshRate);
    connect(rate, &QSlider::valueChanged, this, [state](int v) { state.readAloudStatus().setSpeechRate(v / 10.0); });
    toggle(voice, QStringLiteral("Highlight words while reading"), Settings::highlightWords);

    m_clonedSection = section(QStringLiteral("Cloned Voices"));
    m_statusSection = section(QStringLiteral("Voice Status"));
    finish();

    loadVoices();
    rebuildClonedVoices();
    refreshStatus();
    connect(&state.voiceLibrary(), &VoiceLibrary::selectedVoiceChanged, this, [this] {
        refreshPickerSelection();
        rebuildClonedVoices();
    });
    connect(&state.voiceLibrary(), &VoiceLibrary::clonedVoicesChanged, this, [this] {
        rebuildPicker();
        rebuildClonedVoices();
    });
    connect(&state.voiceLibrary(), &VoiceLibrary::designedVoicesChanged, this, &ReadAloudSettingsTab::rebuildPicker);
    connect(&state.modelSelection(), &ModelSelection::downloadedModelsChanged, this, &ReadAloudSettingsTab::refreshStatus);
}

QString ReadAloudSettingsTab::rateText(double rate) { return QString::asprintf("%.1fx", rate); }

void ReadAloudSettingsTab::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // The lists were read when the tab was made; a later showing reads them again.
    if (m_shownOnce && !event->spontaneous())
        loadVoices();
    m_shownOnce = true;
}

void ReadAloudSettingsTab::loadVoices()
{
    m_systemVoices = m_sources.systemVoices ? m_sources.systemVoices() : QList<VoiceOption>();
    m_kokoroVoices = m_sources.kokoroModelPresent && m_sources.kokoroModelPresent() ? VoiceOption::kokoroVoices() : QList<VoiceOption>();
    m_qwen3Voices = VoiceOption::qwen3Voices();
    rebuildPicker();
}

void ReadAloudSettingsTab::rebuildPicker()
{
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    auto* model = qobject_cast<QStandardItemModel*>(m_picker->model());
    auto header = [&](const QString& title) {
        m_picker->addItem(title);
        QStandardItem* item = model->item(m_picker->count() - 1);
        item->setFlags(Qt::NoItemFlags);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    };
    auto entries = [&](const QString& title, const QList<VoiceOption>& voices, bool enabled, const QString& tip) {
        if (voices.isEmpty())
            return;
        header(title);
        for (const VoiceOption& v : voices) {
            m_picker->addItem(QStringLiteral("   ") + v.name(), v.id());
            if (!enabled) {
                QStandardItem* item = model->item(m_picker->count() - 1);
                item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
                item->setToolTip(tip);
            }
        }
    };
    m_picker->addItem(QStringLiteral("System Default"), defaultId());
    entries(QStringLiteral("Kokoro AI (English)"), m_kokoroVoices, true, {});
    entries(QStringLiteral("Qwen3 AI (Multilingual)"), m_qwen3Voices, m_sources.qwen3Runs, unavailable(VoiceOption::Kind::qwen3));
    QList<VoiceOption> designed, cloned;
    for (const DesignedVoice& v : m_state.voiceLibrary().designedVoices())
        designed << VoiceOption::designed(v);
    for (const ClonedVoice& v : m_state.voiceLibrary().clonedVoices())
        cloned << VoiceOption::cloned(v);
    entries(QStringLiteral("Designed Voices"), designed, m_sources.userVoicesRun, unavailable(VoiceOption::Kind::designed));
    entries(QStringLiteral("Cloned Voices"), cloned, m_sources.userVoicesRun, unavailable(VoiceOption::Kind::cloned));
    header(QStringLiteral("System Voices"));
    for (const VoiceOption& v : m_systemVoices.mid(0, shownSystemVoices))
        m_picker->addItem(QStringLiteral("   ") + v.name(), v.id());
    if (!m_sources.qwen3Runs && !m_qwen3Voices.isEmpty())
        m_picker->setToolTip(unavailable(VoiceOption::Kind::qwen3));
    refreshPickerSelection();
}

void ReadAloudSettingsTab::refreshPickerSelection()
{
    const QSignalBlocker block(m_picker);
    // A voice whose model isn't here reads with the system voice, and the picker says so; one
    // beyond the first 20 system voices shows nothing.
    int index = indexOfData(m_picker, selectedVoiceId());
    const std::optional<VoiceOption>& selected = m_state.voiceLibrary().selectedVoice();
    if (index < 0 && selected && !m_state.isVoiceModelAvailable(selected))
        index = indexOfData(m_picker, defaultId());
    // A voice stored earlier that cannot speak here: the system voice is what reads.
    if (selected && !canSpeak(*selected))
        index = indexOfData(m_picker, defaultId());
    m_picker->setCurrentIndex(index);
}

QString ReadAloudSettingsTab::selectedVoiceId() const
{
    const auto& voice = m_state.voiceLibrary().selectedVoice();
    return voice ? voice->id() : defaultId();
}

bool ReadAloudSettingsTab::canSpeak(const VoiceOption& voice) const
{
    switch (voice.kind()) {
    case VoiceOption::Kind::qwen3: return m_sources.qwen3Runs;
    case VoiceOption::Kind::designed:
    case VoiceOption::Kind::cloned: return m_sources.userVoicesRun;
    case VoiceOption::Kind::supertonic3: return !VoiceOption::cannotSpeakHere(voice.kind());
    case VoiceOption::Kind::system:
    case VoiceOption::Kind::kokoro: return true;
    }
    return true;
}

std::optional<VoiceOption> ReadAloudSettingsTab::lookUp(const QString& id) const
{
    for (const QList<VoiceOption>* list : {&m_kokoroVoices, &m_qwen3Voices, &m_systemVoices})
        for (const VoiceOption& v : *list)
            if (v.id() == id)
                return v;
    for (const DesignedVoice& v : m_state.voiceLibrary().designedVoices())
        if (VoiceOption::designed(v).id() == id)
            return VoiceOption::designed(v);
    for (const ClonedVoice& v : m_state.voiceLibrary().clonedVoices())
        if (VoiceOption::cloned(v).id() == id)
            return VoiceOption::cloned(v);
    return std::nullopt;
}

void ReadAloudSettingsTab::selectVoiceId(const QString& id)
{
    if (id == defaultId()) {
        m_state.voiceLibrary().setSelectedVoice(std::nullopt);
        return;
    }
    const std::optional<VoiceOption> voice = lookUp(id);
    if (!voice)
        return;
    // A voice that cannot speak here never becomes the reading voice (its row is greyed).
    if (!canSpeak(*voice))
        return;
    if (voice->kind() == VoiceOption::Kind::qwen3 && !(m_sources.qwen3BasePresent && m_sources.qwen3BasePresent())) {
        m_pendingQwen3VoiceId = id;
        m_showQwen3DownloadConfirm = true;
        if (!m_qwen3Alert) {
            const QString title = QStringLiteral("Download Qwen3 TTS Model?");
            m_qwen3Alert = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, this);
            m_qwen3Alert->setInformativeText(QStringLiteral("This will download ~3.4 GB the first time you use a Qwen3 voice. The download "
                                                            "starts automatically when you read text aloud."));
            m_qwen3Alert->setObjectName(QStringLiteral("qwen3DownloadAlert"));
            QPushButton* confirm = m_qwen3Alert->addButton(QStringLiteral("Download & Select"), QMessageBox::AcceptRole);
            m_qwen3Alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            connect(m_qwen3Alert, &QMessageBox::finished, this, [this, confirm] {
                if (!m_showQwen3DownloadConfirm)
                    return;
                if (m_qwen3Alert->clickedButton() == confirm)
                    confirmQwen3Download();
                else
                    cancelQwen3Download();
            });
        }
        m_qwen3Alert->open();
        return;
    }
    m_state.voiceLibrary().setSelectedVoice(voice);
}

void ReadAloudSettingsTab::confirmQwen3Download()
{
    if (m_pendingQwen3VoiceId)
        for (const VoiceOption& v : m_qwen3Voices)
            if (v.id() == *m_pendingQwen3VoiceId) {
                m_state.voiceLibrary().setSelectedVoice(v);
                break;
            }
    m_pendingQwen3VoiceId.reset();
    m_showQwen3DownloadConfirm = false;
    if (m_qwen3Alert && m_qwen3Alert->isVisible())
        m_qwen3Alert->hide();
    refreshPickerSelection();
}

void ReadAloudSettingsTab::cancelQwen3Download()
{
    m_pendingQwen3VoiceId.reset();
    m_showQwen3DownloadConfirm = false;
    if (m_qwen3Alert && m_qwen3Alert->isVisible())
        m_qwen3Alert->hide();
    refreshPickerSelection();
}

void ReadAloudSettingsTab::deleteClonedVoice(const ClonedVoice& voice)
{
    // The default voice never points at a voice whose files are gone: it falls back to the
    // system default (the stored id then names no voice, which also reads as the system default).
    const auto& selected = m_state.voiceLibrary().selectedVoice();
    const bool wasDefault = selected && selected->kind() == VoiceOption::Kind::cloned && selected->clonedVoice()
                            && selected->clonedVoice()->id == voice.id;
    m_state.voiceLibrary().deleteClonedVoice(voice);
    if (wasDefault)
        m_state.voiceLibrary().setSelectedVoice(std::nullopt);
}

QString ReadAloudSettingsTab::clonedVoicesEmptyText()
{
    return QStringLiteral("No cloned voices yet. Recording a new voice is not available on Linux; cloned voices copied into the Voices "
                          "folder of Quorvel's data folder are listed here.");
}

void ReadAloudSettingsTab::rebuildClonedVoices()
{
    QWidget* previous = m_clonedSection->parentWidget()->findChild<QWidget*>(QStringLiteral("clonedVoiceRows"), Qt::FindDirectChildrenOnly);
    QWidget* holder = freshHolder(m_clonedSection, previous);
    holder->setObjectName(QStringLiteral("clonedVoiceRows"));
    auto* column = static_cast<QVBoxLayout*>(holder->layout());
    const QList<ClonedVoice> voices = m_state.voiceLibrary().clonedVoices();
    if (voices.isEmpty()) {
        QLabel* empty = ScreenWidgets::text(clonedVoicesEmptyText(), Theme::font(11, QFont::Normal),
                                            Theme::themeTextTertiary(), holder);
        empty->setWordWrap(true);
        column->addWidget(empty);
        return;
    }
    const auto& selected = m_state.voiceLibrary().selectedVoice();
    for (const ClonedVoice& v : voices) {
        auto* line = new QHBoxLayout;
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(ScreenWidgets::text(v.name, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), holder));
        if (selected && selected->kind() == VoiceOption::Kind::cloned && selected->clonedVoice() && selected->clonedVoice()->id == v.id)
            text->addWidget(ScreenWidgets::text(QStringLiteral("Selected as default"), Theme::font(11, QFont::Normal),
                                                Color::accent(settings()), holder));
        line->addLayout(text);
        line->addStretch();
        auto* trash = new QToolButton(holder);
        trash->setObjectName(QStringLiteral("deleteClonedVoice:") + VoiceOption::cloned(v).id());
        trash->setAutoRaise(true);
        trash->setIcon(Icons::symbol(QStringLiteral("trash"), Theme::themeError()));
        trash->setToolTip(QStringLiteral("Delete voice"));
        trash->setCursor(Qt::PointingHandCursor);
        connect(trash, &QToolButton::clicked, this, [this, v] { deleteClonedVoice(v); });
        line->addWidget(trash);
        column->addLayout(line);
    }
}

void ReadAloudSettingsTab::refreshStatus()
{
    QWidget* previous = m_statusSection->parentWidget()->findChild<QWidget*>(QStringLiteral("voiceStatus"), Qt::FindDirectChildrenOnly);
    QWidget* holder = freshHolder(m_statusSection, previous);
    holder->setObjectName(QStringLiteral("voiceStatus"));
    auto* line = new QHBoxLayout;
    static_cast<QVBoxLayout*>(holder->layout())->addLayout(line);
    if (!m_state.modelSelection().downloadedModels().isEmpty()) {
        line->addWidget(ScreenWidgets::symbol(QStringLiteral("checkmark.circle.fill"), Theme::themeSuccess(), 16, holder));
        line->addWidget(ScreenWidgets::text(QStringLiteral("AI models ready"), Theme::font(11, QFont::Normal), Theme::themeTextPrimary(), holder));
        line->addStretch();
        return;
    }
    line->addWidget(ScreenWidgets::symbol(QStringLiteral("exclamationmark.triangle.fill"), Theme::themeWarning(), 16, holder));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(ScreenWidgets::text(QStringLiteral("No AI models downloaded"), Theme::font(11, QFont::Normal), Theme::themeTextPrimary(), holder));
    text->addWidget(ScreenWidgets::text(QStringLiteral("Download models from the Models section for best quality"), Theme::font(10, QFont::Normal),
                                        Theme::themeTextTertiary(), holder));
    line->addLayout(text);
    line->addStretch();
    auto* download = new QPushButton(QStringLiteral("Download"), holder);
    download->setObjectName(QStringLiteral("downloadModels"));
    const SettingsState state = m_state;
    connect(download, &QPushButton::clicked, this, [state] { state.windowState().setShowModelDownload(true); });
    line->addWidget(download, 0, Qt::AlignVCenter);
}

#include "moc_ReadAloudSettingsTab.cpp"
