#include "UI/MainWindow/AutoCompleteView.h"
#include "TextProcessing/SettingsTable.h"

#include "AutoComplete/SuggestionGenerator.h"

#include "State/AutoCompleteState.h"
#include "State/ModelSelection.h"
#include "State/Notices.h"
#include "State/WindowState.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Models/ModelDefinition.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/AutocompleteDemoView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr double kDelayMin = 0.1, kDelayMax = 2.0, kDelayStep = 0.05;

QLabel* caption(const QString& text, QWidget* parent)
{
    QFont f = Theme::font(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return ScreenWidgets::text(text.toUpper(), f, Theme::themeTextTertiary(), parent);
}

Card* cardStyle(QWidget* parent, QVBoxLayout** column, int spacing)
{
    auto* card = new Card(parent, ScreenWidgets::withAlpha(Theme::themeSurface(), 0.5), QColor(), 16);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(16, 16, 16, 16);
    (*column)->setSpacing(spacing);
    return card;
}

QHBoxLayout* sectionHeader(const QString& icon, const QString& title, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(ScreenWidgets::symbol(icon, Color::accent(), 13, parent));
    row->addWidget(ScreenWidgets::text(title, Theme::font(14, QFont::DemiBold), Theme::themeTextPrimary(), parent));
    return row;
}
}

AutoCompleteView::ModelPill AutoCompleteView::modelPill(const QString& selectedLLMModel, const QSet<QString>& downloadedModels)
{
    // The completion model suggests whenever it is here, whatever model is chosen.
    const QString base = QString::fromLatin1(SuggestionGenerator::baseModelId);
    const QString id = downloadedModels.contains(base) ? base : selectedLLMModel;
    if (id.isEmpty())
        return {QStringLiteral("brain.head.profile"), QStringLiteral("No model selected"), false};
    const auto entry = ModelDefinition::find(id);
    const QString name = entry ? entry->name : id;
    if (!downloadedModels.contains(id))
        return {QStringLiteral("brain.head.profile"), QStringLiteral("%1 isn't downloaded").arg(name), false};
    return {QStringLiteral("brain"), QStringLiteral("Model: ") + name, true};
}

QString AutoCompleteView::delayText(double seconds) { return QString::asprintf("%.2fs", seconds); }

const QList<std::pair<QString, int>>& AutoCompleteView::lengthSegments()
{
    static const QList<std::pair<QString, int>> segments{{QStringLiteral("Short"), 2}, {QStringLiteral("Medium"), 4}, {QStringLiteral("Long"), 6}};
    return segments;
}

AutoCompleteView::AutoCompleteView(Dependencies state, ScreenServices services, QWidget* parent)
    : QWidget(parent), m_state(state), m_services(std::move(services))
{
    setObjectName(QStringLiteral("autoCompleteView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(24);
    content->setMaximumWidth(720 + 64);

    // Header.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(ScreenWidgets::symbol(QStringLiteral("text.cursor"), Color::accent(), 22, content));
    titleRow->addWidget(ScreenWidgets::text(QStringLiteral("Autocomplete"), Theme::font(26, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), content));
    auto* beta = new QLabel(QStringLiteral("BETA"), content);
    beta->setFont(Theme::font(10, QFont::Bold));
    beta->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 8px; padding: 3px 6px; }").arg(ScreenWidgets::orange().name()));
    titleRow->addWidget(beta);
    titleRow->addStretch();
    column->addLayout(titleRow);
    column->addWidget(ScreenWidgets::text(
        QStringLiteral("AI finishes your sentences as you type — in any app. Tab to accept, ` to take one word, Esc to dismiss."),
        Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), content));

    QVBoxLayout* demoColumn = nullptr;
    Card* demo = cardStyle(content, &demoColumn, 8);
    demoColumn->addWidget(caption(QStringLiteral("See it in action"), demo));
    auto* demoView = new AutocompleteDemoView(demo);
    demoView->setFixedHeight(220);
    demoColumn->addWidget(demoView);
    column->addWidget(demo);
    column->addWidget(buildEnableCard());
    column->addWidget(buildSettingsCard());
    column->addWidget(buildContextCard());
    column->addWidget(buildKeysCard());
    column->addWidget(buildMoreCard());
    column->addStretch();
    scroll->setWidget(content);

    onChanges(this, {{m_state.autoComplete, &AutoCompleteState::autoCompleteEnabledChanged}, {m_state.models, &ModelSelection::selectedLLMModelChanged},
        {m_state.autoComplete, &AutoCompleteState::autoCompleteDelayChanged}, {m_state.autoComplete, &AutoCompleteState::autoCompleteMaxWordsChanged},
        {m_state.autoComplete, &AutoCompleteState::autoCompleteEmojiEnabledChanged}, {m_state.autoComplete, &AutoCompleteState::autoCompleteAllowMidLineChanged},
        {m_state.autoComplete, &AutoCompleteState::autoCompleteMultiLineChanged},
        {m_state.autoComplete, &AutoCompleteState::autoCompleteIncludeTrailingSpaceChanged},
        {m_state.autoComplete, &AutoCompleteState::autoCompleteUseClipboardChanged}, {m_state.autoComplete, &AutoCompleteState::autoCompleteUseScreenOCRChanged},
        {m_state.models, &ModelSelection::downloadedModelsChanged}, {m_state.autoComplete, &AutoCompleteState::unavailableReasonChanged}},
        [this] { refresh(); });
    refresh();
}

QWidget* AutoCompleteView::buildEnableCard()
{
    m_enableCard = new Card(this, Theme::themeSurface(), Theme::themeBorder(), 16);
    auto* column = new QVBoxLayout(m_enableCard);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_statusTitle = ScreenWidgets::text(QString(), Theme::font(15, QFont::DemiBold), Theme::themeTextPrimary(), m_enableCard);
    m_statusLine = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), m_enableCard);
    texts->addWidget(m_statusTitle);
    texts->addWidget(m_statusLine);
    row->addLayout(texts, 1);
    m_switch = new ToggleSwitch(QString(), m_enableCard);
    m_switch->setAccessibleName(QStringLiteral("Enable autocomplete"));
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) { setEnabledByUser(on); });
    row->addWidget(m_switch);
    column->addLayout(row);
    column->addWidget(ScreenWidgets::line(m_enableCard));
    auto* modelRow = new QHBoxLayout;
    modelRow->setSpacing(12);
    auto* pill = new QWidget(m_enableCard);
    pill->setObjectName(QStringLiteral("modelPill"));
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(8, 4, 8, 4);
    pillRow->setSpacing(6);
    m_pillIcon = new QLabel(pill);
    m_pillLabel = new QLabel(pill);
    m_pillLabel->setFont(Theme::font(11, QFont::Medium));
    pillRow->addWidget(m_pillIcon);
    pillRow->addWidget(m_pillLabel);
    modelRow->addWidget(pill);
    auto* pick = new QPushButton(QStringLiteral("Download a model"), m_enableCard);
    connect(pick, &QPushButton::clicked, this, [this] { m_state.windows.setSelectedTab(AppTab::models); });
    m_pickModel = pick;
    modelRow->addWidget(pick);
    modelRow->addStretch();
    column->addLayout(modelRow);
    return m_enableCard;
}

QWidget* AutoCompleteView::buildSettingsCard()
{
    QVBoxLayout* column = nullptr;
    Card* card = cardStyle(this, &column, 16);
    column->addLayout(sectionHeader(QStringLiteral("slider.horizontal.3"), QStringLiteral("Settings"), card));

    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(ScreenWidgets::text(QStringLiteral("Suggestion delay"), Theme::font(12, QFont::Medium), Theme::themeTextPrimary(), card));
    delayRow->addStretch();
    m_delayValue = ScreenWidgets::text(QString(), Theme::font(12, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextSecondary(), card);
    delayRow->addWidget(m_delayValue);
    column->addLayout(delayRow);
    m_delay = new QSlider(Qt::Horizontal, card);
    m_delay->setRange(0, int(std::lround((kDelayMax - kDelayMin) / kDelayStep)));
    m_delay->setAccessibleName(QStringLiteral("Suggestion delay"));
    connect(m_delay, &QSlider::valueChanged, this, [this](int v) { m_state.autoComplete.setAutoCompleteDelay(std::round((kDelayMin + v * kDelayStep) * 100) / 100); });
    column->addWidget(m_delay);
    column->addWidget(ScreenWidgets::text(QStringLiteral("Lower feels more instant; higher means fewer requests."), Theme::font(10, QFont::Normal),
                                          Theme::themeTextTertiary(), card));
    column->addWidget(ScreenWidgets::line(card));

    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(ScreenWidgets::text(QStringLiteral("Completion length"), Theme::font(12, QFont::Medium), Theme::themeTextPrimary(), card));
    lengthRow->addStretch();
    m_length = new QButtonGroup(card);
    m_length->setExclusive(false); // a stored value outside the three leaves none chosen
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const auto& [label, words] : lengthSegments()) {
        auto* b = new QPushButton(label, card);
        b->setCheckable(true);
        b->setFixedWidth(80);
        m_length->addButton(b, words);
        segments->addWidget(b);
    }
    connect(m_length, &QButtonGroup::idClicked, this, [this](int words) {
        m_state.autoComplete.setAutoCompleteMaxWords(words);
        refresh();
    });
    lengthRow->addLayout(segments);
    column->addLayout(lengthRow);
    column->addWidget(ScreenWidgets::line(card));

    const struct {
        QString label;
        bool (AutoCompleteState::*get)() const;
        void (AutoCompleteState::*set)(bool);
    } toggles[] = {
        {QStringLiteral("Emoji suggestions (type :smile then Tab)"), &AutoCompleteState::autoCompleteEmojiEnabled, &AutoCompleteState::setAutoCompleteEmojiEnabled},
        {QStringLiteral("Mid-line suggestions"), &AutoCompleteState::autoCompleteAllowMidLine, &AutoCompleteState::setAutoCompleteAllowMidLine},
        {QStringLiteral("Multi-line suggestions"), &AutoCompleteState::autoCompleteMultiLine, &AutoCompleteState::setAutoCompleteMultiLine},
        {QStringLiteral("Include trailing space"), &AutoCompleteState::autoCompleteIncludeTrailingSpace, &AutoCompleteState::setAutoCompleteIncludeTrailingSpace},
        {QStringLiteral("Use clipboard context"), &AutoCompleteState::autoCompleteUseClipboard, &AutoCompleteState::setAutoCompleteUseClipboard},
        {QStringLiteral("Use visible screen text (OCR)"), &AutoCompleteState::autoCompleteUseScreenOCR, &AutoCompleteState::setAutoCompleteUseScreenOCR},
    };
    int index = 0;
    for (const auto& t : toggles) {
        if (index == 4)
            column->addWidget(ScreenWidgets::line(card));
        auto* box = new ToggleSwitch(t.label, card);
        box->setFont(Theme::font(12, QFont::Normal));
        auto set = t.set;
        connect(box, &QCheckBox::clicked, this, [this, set](bool on) { (m_state.autoComplete.*set)(on); });
        column->addWidget(box);
        m_toggles.append({box, t.get});
        ++index;
    }
    return card;
}

QWidget* AutoCompleteView::buildContextCard()
{
    QVBoxLayout* column = nullptr;
    Card* card = cardStyle(this, &column, 12);
    QHBoxLayout* header = sectionHeader(QStringLiteral("person.crop.circle"), QStringLiteral("Your context"), card);
    header->addStretch();
    header->addWidget(ScreenWidgets::text(QStringLiteral("Synced with Personalization"), Theme::font(10, QFont::Normal), Theme::themeTextTertiary(), card));
    column->addLayout(header);
    column->addWidget(ScreenWidgets::text(
        QStringLiteral("Tells the model whose voice it's writing in. Edited here or in Settings → Personalization — same field both places."),
        Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), card));
    SettingsStore& settings = m_state.autoComplete.settingsStore();
    column->addWidget(caption(QStringLiteral("Your name"), card));
    auto* name = new QLineEdit(settings.value(Settings::userName), card);
    name->setPlaceholderText(QStringLiteral("e.g. Tobin"));
    name->setMaximumWidth(320);
    name->setObjectName(Settings::userName.key);
    connect(name, &QLineEdit::textEdited, this, [&settings](const QString& text) { settings.set(Settings::userName, text); });
    column->addWidget(name);
    column->addWidget(caption(QStringLiteral("About you"), card));
    auto* about = new QPlainTextEdit(settings.value(Settings::globalUserContext), card);
    about->setObjectName(Settings::globalUserContext.key);
    about->setMinimumHeight(80);
    about->setMaximumHeight(140);
    about->setFont(Theme::font(12, QFont::Normal));
    connect(about, &QPlainTextEdit::textChanged, this, [&settings, about] { settings.set(Settings::globalUserContext, about->toPlainText()); });
    column->addWidget(about);
    column->addWidget(ScreenWidgets::text(QStringLiteral("e.g. \"iOS developer at a small startup. Prefer direct, concise communication.\""),
                                          Theme::font(10, QFont::Normal), Theme::themeTextTertiary(), card));
    return card;
}

QWidget* AutoCompleteView::buildKeysCard()
{
    QVBoxLayout* column = nullptr;
    Card* card = cardStyle(this, &column, 8);
    column->addWidget(caption(QStringLiteral("How to use"), card));
    const std::pair<QString, QString> rows[] = {{QStringLiteral("Tab"), QStringLiteral("Accept the whole suggestion")},
                                                {QStringLiteral("`"), QStringLiteral("Accept just the next word")},
                                                {QStringLiteral("→"), QStringLiteral("Accept just the next word (alternative)")},
                                                {QStringLiteral("Esc"), QStringLiteral("Dismiss the suggestion")}};
    for (const auto& [key, text] : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        QLabel* cap = ScreenWidgets::keyCap(key, card);
        cap->setMinimumWidth(50);
        row->addWidget(cap, 0, Qt::AlignLeft);
        row->addWidget(ScreenWidgets::text(text, Theme::font(12, QFont::Normal), Theme::themeTextSecondary(), card), 1);
        column->addLayout(row);
    }
    return card;
}

QWidget* AutoCompleteView::buildMoreCard()
{
    QVBoxLayout* column = nullptr;
    Card* card = cardStyle(this, &column, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(ScreenWidgets::symbol(QStringLiteral("ellipsis.circle"), Theme::themeTextTertiary(), 16, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ScreenWidgets::text(QStringLiteral("More settings"), Theme::font(13, QFont::Medium), Theme::themeTextPrimary(), card));
    texts->addWidget(ScreenWidgets::text(QStringLiteral("Excluded apps, personalization context, dictation integration, diagnostics."),
                                         Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), card));
    row->addLayout(texts, 1);
    auto* open = new QPushButton(QStringLiteral("Open Settings"), card);
    connect(open, &QPushButton::clicked, this, &AutoCompleteView::openSettings);
    row->addWidget(open);
    column->addLayout(row);
    return card;
}

void AutoCompleteView::openSettings()
{
    // The button opens the Settings window itself (the flag alone brought nothing up).
    m_state.windows.setShowSettings(true);
    const bool opened = m_services.openSettings && m_services.openSettings();
    m_state.windows.setShowSettings(false);
    if (!opened)
        m_state.notices.showErrorToast(QStringLiteral("Settings is not available in this build yet."), std::nullopt, 4);
}

void AutoCompleteView::setEnabledByUser(bool on)
{
    if (on && !m_state.autoComplete.isAvailable()) {
        refresh();
        return;
    }
    if (on && !m_state.autoComplete.autoCompleteEnabledConfirmed()) {
        // The setting stays off until the user confirms.
        if (!m_warning) {
            m_warning = new QMessageBox(QMessageBox::Information, QStringLiteral("Heads up"),
                                        QStringLiteral("Heads up: this may add slight latency to typing in other apps. Improving in upcoming builds."),
                                        QMessageBox::NoButton, this);
            m_warning->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            QPushButton* enable = m_warning->addButton(QStringLiteral("Enable"), QMessageBox::AcceptRole);
            connect(enable, &QPushButton::clicked, this, [this] {
                m_state.autoComplete.setAutoCompleteEnabled(true);
                m_state.autoComplete.setAutoCompleteEnabledConfirmed(true);
            });
            connect(m_warning, &QMessageBox::finished, this, &AutoCompleteView::refresh);
        }
        refresh();
        m_warning->open();
        return;
    }
    m_state.autoComplete.setAutoCompleteEnabled(on);
    refresh();
}

void AutoCompleteView::refresh()
{
    // Where the session gives no keystrokes (Wayland) it is off, whatever is stored.
    const bool available = m_state.autoComplete.isAvailable();
    const bool on = available && m_state.autoComplete.autoCompleteEnabled();
    const ModelPill pill = modelPill(m_state.models.selectedLLMModel(), m_state.models.downloadedModels());
    m_switch->setChecked(on);
    m_switch->setEnabled(available);
    // On without a model is not "on" for the user: nothing would be suggested.
    m_statusTitle->setText(!available ? QStringLiteral("Autocomplete is not available on Wayland")
                           : !on ? QStringLiteral("Autocomplete is off")
                           : pill.hasModel ? QStringLiteral("Autocomplete is on") : QStringLiteral("Autocomplete needs a model"));
    m_statusLine->setText(!available ? m_state.autoComplete.unavailableReason()
                          : !on ? QStringLiteral("Turn this on to get AI-completed sentences as you type.")
                          : pill.hasModel ? QStringLiteral("Suggestions appear as you type in other apps.")
                                          : QStringLiteral("Suggestions start once a language model is downloaded: use Download a model below."));
    m_enableCard->setOutline(ScreenWidgets::withAlpha(on ? (pill.hasModel ? Color::accent() : ScreenWidgets::orange()) : Theme::themeBorder(), 0.4));

    const QColor colour = pill.hasModel ? ScreenWidgets::green() : ScreenWidgets::orange();
    m_pillIcon->setPixmap(Icons::symbol(pill.icon, colour).pixmap(10, 10));
    m_pillLabel->setText(pill.label);
    m_pillLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    m_pillLabel->parentWidget()->setStyleSheet(QStringLiteral("#modelPill { background: %1; border-radius: 10px; }").arg(ScreenWidgets::withAlpha(colour, 0.12).name(QColor::HexArgb)));
    m_pickModel->setVisible(!pill.hasModel);

    const double delay = m_state.autoComplete.autoCompleteDelay();
    m_delayValue->setText(delayText(delay));
    {
        const QSignalBlocker block(m_delay);
        m_delay->setValue(int(std::lround((std::clamp(delay, kDelayMin, kDelayMax) - kDelayMin) / kDelayStep)));
    }
    for (QAbstractButton* b : m_length->buttons())
        b->setChecked(m_length->id(b) == m_state.autoComplete.autoCompleteMaxWords());
    for (const auto& [box, get] : m_toggles)
        box->setChecked((m_state.autoComplete.*get)());
}

#include "moc_AutoCompleteView.cpp"
