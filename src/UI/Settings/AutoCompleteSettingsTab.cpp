#include "UI/Settings/AutoCompleteSettingsTab.h"
#include "AutoComplete/SettingsTable.h"

#include "State/AutoCompleteState.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "AutoComplete/AXInspector.h"
#include "AutoComplete/AutoCompleteAppProfile.h"
#include "AutoComplete/AutoCompleteServices.h"
#include "AutoComplete/UserEntityProfile.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "Platform/Workspace.h"
#include "Platform/X11FrontApp.h"
#include "System/PermissionsManager.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/AutoCompleteDiagnostics.h"
#include "UI/Settings/AutoCompleteTabLogic.h"
#include "UI/Settings/InlineLLMDownloadRow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace {
using AutoCompleteTabLogic::RunningApp;


void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QLabel* captionLabel(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* l = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), color, parent);
    l->setWordWrap(true);
    return l;
}

QLabel* headingLabel(const QString& text, QWidget* parent)
{
    QLabel* l = ScreenWidgets::text(text, Theme::font(13, QFont::DemiBold), Theme::themeTextSecondary(), parent);
    l->setAccessibleName(text);
    l->setAccessibleDescription(QStringLiteral("heading"));
    return l;
}

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFont(Theme::font(11, QFont::Normal));
    return b;
}

QList<RunningApp> desktopRunningApps()
{
    // Ordinary apps: those with a window on the window manager's client list.
    QList<RunningApp> apps;
    for (unsigned long window : X11FrontApp::clientWindows())
        if (const auto app = Workspace::shared().applicationForWindow(window))
            apps << RunningApp{app->bundleIdentifier, app->localizedName};
    return apps;
}

std::optional<QString> installedAppName(const QString& bundleId)
{
    if (const auto entry = Workspace::shared().desktopEntryFor(0, {}, {}, bundleId); entry && !entry->name.isEmpty())
        return entry->name;
    return std::nullopt;
}

struct ShortcutRow {
    const char* shortcut;
    const char* label;
    const char* description;
};
}

AutoCompleteSettingsTab::AutoCompleteSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Auto-Complete"), parent), m_context(context),
      m_ports(context.autoComplete ? context.autoComplete : std::make_shared<AutoCompleteTabDependencies>())
{
    if (!m_ports->runningApps)
        m_ports->runningApps = desktopRunningApps;
    if (!m_ports->installedName)
        m_ports->installedName = installedAppName;
    if (!m_ports->dumpFocusedField) {
        SettingsStore* settings = &m_context.settings;
        m_ports->dumpFocusedField = [settings] {
            return AXInspector::dumpFocusedField(Workspace::shared(),
                                                 settings->value(Settings::autoCompleteSupportEmailForTab));
        };
    }
    if (!m_ports->diagnoseCursorPosition)
        if (auto* services = m_context.state.autoCompleteServices()) {
            QPointer<AutoCompleteServices> guard(services);
            m_ports->diagnoseCursorPosition = [guard] {
                return guard ? guard->capture().diagnoseCursorPosition() : ContextCaptureService::DiagnosticReport{};
            };
        }
    m_diagnose = new DiagnosticCountdown(m_context.clock, 5, this);
    m_inspector = new DiagnosticCountdown(m_context.clock, 3, this);
    connect(m_diagnose, &DiagnosticCountdown::countdownChanged, this, &AutoCompleteSettingsTab::refreshDiagnostics);
    connect(m_inspector, &DiagnosticCountdown::countdownChanged, this, &AutoCompleteSettingsTab::refreshDiagnostics);

    buildEnableSection();
    m_enabledSections = new QWidget(this);
    m_enabledSections->setObjectName(QStringLiteral("autoCompleteEnabledSections"));
    m_enabledColumn = new QVBoxLayout(m_enabledSections);
    m_enabledColumn->setContentsMargins(0, 0, 0, 0);
    m_enabledColumn->setSpacing(14);
    addToBody(m_enabledSections);

    auto* aiModel = addSection(QStringLiteral("AI Model"));
    ModelManager& models = m_context.state.modelManager() ? *m_context.state.modelManager() : ModelManager::shared();
    aiModel->addWidget(new InlineLLMDownloadRow(m_context.state, m_context.settings, models, m_context.select, aiModel->parentWidget()));
    buildCompletionSection();
    buildPersonalizationSection();
    buildExcludedAppsSection();
    buildInstructionsSection();
    buildTimingSection();
    buildContextSection();
    buildMemorySection();
    buildBehaviorSection();
    buildDictationSection();
    buildPermissionsSection();
    buildShortcutsSection();
    buildDiagnosticsSection();
    finish();

    const SettingsState s = m_context.state;
    const auto follow = [this, s] { m_enabledSections->setVisible(s.autoCompleteState().autoCompleteEnabled()); };
    connect(&s.autoCompleteState(), &AutoCompleteState::autoCompleteEnabledChanged, this, follow);
    follow();
}

AutoCompleteSettingsTab::~AutoCompleteSettingsTab()
{
    // A countdown the user started runs to its end even when the tab goes away.
    for (DiagnosticCountdown* c : {m_diagnose.data(), m_inspector.data()})
        if (c && c->isCounting())
            c->finishAlone();
}

QVBoxLayout* AutoCompleteSettingsTab::addSection(const QString& title, const QString& footer)
{
    QWidget* host = m_enabledSections;
    m_enabledColumn->addWidget(headingLabel(title, host));
    auto* card = new Card(host, Theme::themeSurface(), Theme::themeBorder(), 10);
    card->setObjectName(QStringLiteral("section:") + title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    m_enabledColumn->addWidget(card);
    if (!footer.isEmpty())
        m_enabledColumn->addWidget(captionLabel(footer, Theme::themeTextSecondary(), host));
    return column;
}

// ---- 1. the switch ---------------------------------------------------------------------------

void AutoCompleteSettingsTab::buildEnableSection()
{
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->addWidget(headingLabel(QStringLiteral("Auto-Complete"), holder));
    QLabel* beta = ScreenWidgets::text(QStringLiteral("BETA"), Theme::font(9, QFont::DemiBold), Qt::white, holder);
    beta->setObjectName(QStringLiteral("betaBadge"));
    beta->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px; padding: 1px 6px;").arg(ScreenWidgets::orange().name()));
    beta->setAccessibleName(QString());
    header->addWidget(beta);
    header->addStretch();
    column->addLayout(header);
    auto* card = new Card(holder, Theme::themeSurface(), Theme::themeBorder(), 10);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 12, 14, 12);
    cardColumn->setSpacing(10);
    column->addWidget(card);
    addToBody(holder);

    const SettingsState s = m_context.state;
    auto* toggle = new ToggleSwitch(QStringLiteral("Enable Auto-Complete"), card);
    toggle->setObjectName(QStringLiteral("autoCompleteEnabled"));
    toggle->setFont(Theme::font(13, QFont::Normal));
    toggle->setAccessibleName(QStringLiteral("Enable auto-complete"));
    toggle->setAccessibleDescription(QStringLiteral("When enabled, shows inline suggestions as you type in other apps"));
    cardColumn->addWidget(toggle);
    const auto show = [toggle, s] {
        const QSignalBlocker block(toggle);
        toggle->setChecked(s.autoCompleteState().autoCompleteEnabled());
    };
    show();
    connect(&s.autoCompleteState(), &AutoCompleteState::autoCompleteEnabledChanged, toggle, show);
    connect(toggle, &QCheckBox::clicked, this, [this, show](bool on) {
        setEnabledFromToggle(on);
        show(); // the alert leaves the switch off until "Enable"
    });
    cardColumn->addWidget(captionLabel(QStringLiteral("Shows inline text suggestions as you type in other apps. Press Tab to accept all, ` to "
                                                      "accept one word, Escape to dismiss."),
                                       Theme::themeTextSecondary(), card));

    m_warningAlert = new QMessageBox(QMessageBox::Information, QStringLiteral("Heads up"),
                                     QStringLiteral("Heads up: this may add slight latency to typing in other apps. Improving in upcoming builds."),
                                     QMessageBox::NoButton, this);
    m_warningAlert->setObjectName(QStringLiteral("autoCompleteWarning"));
    m_warningAlert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* enable = m_warningAlert->addButton(QStringLiteral("Enable"), QMessageBox::AcceptRole);
    connect(enable, &QPushButton::clicked, this, [s] {
        s.autoCompleteState().setAutoCompleteEnabled(true);
        s.autoCompleteState().setAutoCompleteEnabledConfirmed(true);
    });
}

void AutoCompleteSettingsTab::setEnabledFromToggle(bool on)
{
    const SettingsState& s = m_context.state;
    if (on && !s.autoCompleteState().autoCompleteEnabledConfirmed()) {
        m_warningAlert->open();
        return;
    }
    s.autoCompleteState().setAutoCompleteEnabled(on);
}

// ---- 3. completion settings --------------------------------------------------------------------

void AutoCompleteSettingsTab::buildCompletionSection()
{
    auto* section = addSection(QStringLiteral("Completion Settings"));
    QComboBox* length = intChoice(section, QStringLiteral("Completion Length"), Settings::autoCompleteMaxWords,
                                  {{QStringLiteral("Short (1-2 words)"), 2}, {QStringLiteral("Medium (2-4 words)"), 4}, {QStringLiteral("Long (4-6 words)"), 6}});
    length->setAccessibleName(QStringLiteral("Maximum completion length"));
    caption(section, QStringLiteral("Shorter completions are faster and less likely to deviate from your intent. Use single-word accept (`) to "
                                    "salvage partial matches from longer completions."));
    toggle(section, QStringLiteral("Include trailing space"), Settings::autoCompleteIncludeTrailingSpace)
        ->setAccessibleName(QStringLiteral("Include trailing space after completion"));
    caption(section, QStringLiteral("When enabled, accepted completions include a space after the last word so you can continue typing immediately"));
}

// ---- 4. personalization pointer ------------------------------------------------------------------

void AutoCompleteSettingsTab::buildPersonalizationSection()
{
    auto* section = addSection(QStringLiteral("Personalization"));
    QWidget* card = section->parentWidget();
    auto* line = new QHBoxLayout;
    line->addWidget(ScreenWidgets::symbol(QStringLiteral("wand.and.stars"), Color::accent(m_context.settings), 20, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* lead = ScreenWidgets::text(QStringLiteral("Writing style and About You context live in Personalization."), Theme::font(13, QFont::Normal),
                                       Theme::themeTextPrimary(), card);
    lead->setWordWrap(true);
    texts->addWidget(lead);
    texts->addWidget(captionLabel(QStringLiteral("Auto-complete reads the same fields the rest of Quorvel uses, so you only enter them once."),
                                  Theme::themeTextSecondary(), card));
    line->addLayout(texts, 1);
    QPushButton* open = smallButton(QStringLiteral("Open"), card);
    auto select = m_context.select;
    connect(open, &QPushButton::clicked, this, [select] {
        if (select)
            select(SettingsTab::personalization);
    });
    line->addWidget(open, 0, Qt::AlignVCenter);
    section->addLayout(line);
}

// ---- 5. excluded apps ----------------------------------------------------------------------------

QString AutoCompleteSettingsTab::displayName(const QString& bundleId) const
{
    return AutoCompleteTabLogic::displayName(bundleId, m_ports->runningApps(), m_ports->installedName);
}

QToolButton* AutoCompleteSettingsTab::runningAppMenu(QWidget* parent, const QString& objectName, std::function<QStringList()> leaveOut,
                                                     Qt::CaseSensitivity sensitivity, std::function<void(const QString&)> chosen)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(QStringLiteral("Add Running App\u2026"));
    button->setIcon(Icons::symbol(QStringLiteral("plus.circle"), Color::accent(m_context.settings)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFont(Theme::font(12, QFont::Normal));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    auto ports = m_ports;
    connect(menu, &QMenu::aboutToShow, this, [menu, ports, leaveOut, sensitivity, chosen] {
        menu->clear();
        const auto list = AutoCompleteTabLogic::candidates(ports->runningApps(), leaveOut(), Workspace::currentBundleIdentifier(), sensitivity);
        for (const auto& c : list) {
            const QString id = c.bundleId;
            menu->addAction(c.name, menu, [chosen, id] { chosen(id); });
        }
        if (list.isEmpty())
            menu->addAction(QStringLiteral("No other running apps to add"))->setEnabled(false);
    });
    button->setMenu(menu);
    return button;
}

void AutoCompleteSettingsTab::buildExcludedAppsSection()
{
    auto* section = addSection(QStringLiteral("Excluded Apps"),
                               QStringLiteral("Auto-complete is on by default. The hard-coded compatibility list (e.g. 1Password) is separate \u2014 "
                                              "apps you add here are your personal preferences."));
    m_excludedRows = new QVBoxLayout;
    m_excludedRows->setSpacing(8);
    section->addLayout(m_excludedRows);
    const SettingsState s = m_context.state;
    section->addWidget(runningAppMenu(
                           section->parentWidget(), QStringLiteral("excludedAppsMenu"), [s] { return s.autoCompleteState().autoCompleteExcludedAppBundleIds(); },
                           Qt::CaseSensitive,
                           [s](const QString& id) { s.autoCompleteState().setAutoCompleteExcludedAppBundleIds(s.autoCompleteState().autoCompleteExcludedAppBundleIds() << id); }),
                       0, Qt::AlignLeft);
    connect(&s.autoCompleteState(), &AutoCompleteState::autoCompleteExcludedAppBundleIdsJSONChanged, this, &AutoCompleteSettingsTab::refreshExcludedApps);
    refreshExcludedApps();
}

void AutoCompleteSettingsTab::refreshExcludedApps()
{
    clearLayout(m_excludedRows);
    QWidget* card = m_excludedRows->parentWidget();
    const SettingsState s = m_context.state;
    const QStringList ids = s.autoCompleteState().autoCompleteExcludedAppBundleIds();
    if (ids.isEmpty()) {
        m_excludedRows->addWidget(captionLabel(QStringLiteral("Auto-complete runs in every app by default. Add apps here to silence suggestions "
                                                              "inside them (e.g. password managers, terminals, games)."),
                                               Theme::themeTextSecondary(), card));
        return;
    }
    for (const QString& id : ids) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("excluded:") + id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(ScreenWidgets::symbol(QStringLiteral("app.fill"), Theme::themeTextSecondary(), 18, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(ScreenWidgets::text(displayName(id), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), row));
        texts->addWidget(ScreenWidgets::text(id, Theme::font(10, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextSecondary(), row));
        line->addLayout(texts);
        line->addStretch();
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("Remove from exclusion list"));
        remove->setAutoRaise(true);
        remove->setIcon(Icons::symbol(QStringLiteral("xmark.circle"), Theme::themeTextSecondary()));
        remove->setToolTip(QStringLiteral("Remove from exclusion list"));
        connect(remove, &QToolButton::clicked, this, [s, id] {
            QStringList list = s.autoCompleteState().autoCompleteExcludedAppBundleIds();
            list.removeAll(id);
            s.autoCompleteState().setAutoCompleteExcludedAppBundleIds(list);
        });
        line->addWidget(remove);
        m_excludedRows->addWidget(row);
    }
}

// ---- 6. per-app instructions ----------------------------------------------------------------------

void AutoCompleteSettingsTab::buildInstructionsSection()
{
    auto* section = addSection(QStringLiteral("Per-App Instructions"),
                               QStringLiteral("Slack, Mail, and Xcode/VS Code have curated defaults already applied. Select a row to view or override "
                                              "its instructions; clearing the text reverts to the curated default."));
    QWidget* card = section->parentWidget();
    m_instructionRows = new QVBoxLayout;
    m_instructionRows->setSpacing(2);
    section->addLayout(m_instructionRows);

    m_editor = new QWidget(card);
    m_editor->setObjectName(QStringLiteral("instructionsEditor"));
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 6, 0, 0);
    editor->setSpacing(6);
    m_editorTitle = ScreenWidgets::text(QString(), Theme::font(13, QFont::Medium), Theme::themeTextPrimary(), m_editor);
    editor->addWidget(m_editorTitle);
    m_editorText = new QPlainTextEdit(m_editor);
    m_editorText->setObjectName(QStringLiteral("appInstructionsDraft"));
    m_editorText->setMinimumHeight(60);
    m_editorText->setMaximumHeight(100);
    m_editorText->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; }").arg(Theme::themeBorder().name()));
    editor->addWidget(m_editorText);
    m_curatedCaption = captionLabel(QString(), Theme::themeTextSecondary(), m_editor);
    editor->addWidget(m_curatedCaption);
    section->addWidget(m_editor);
    connect(m_editorText, &QPlainTextEdit::textChanged, this, [this] {
        m_appInstructionsDraft = m_editorText->toPlainText();
        saveAppInstructionsDraft();
        refreshInstructions();
    });

    section->addWidget(runningAppMenu(
                           card, QStringLiteral("instructionsAppsMenu"),
                           [this] { return AutoCompleteTabLogic::instructionList(m_context.settings, {}); }, Qt::CaseInsensitive,
                           [this](const QString& id) {
                               m_selectedAppInstructionsBundleId = id;
                               m_appInstructionsDraft = AutoCompleteAppProfile::customInstructions(id, &m_context.settings).value_or(QString());
                               refreshInstructions();
                           }),
                       0, Qt::AlignLeft);
    refreshInstructions();
}

bool AutoCompleteSettingsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        if (auto* row = qobject_cast<ChoiceCard*>(watched)) {
            QColor fill = Color::accent(m_context.settings);
            fill.setAlphaF(0.08);
            row->setLook(event->type() == QEvent::HoverEnter ? fill : QColor(Qt::transparent), Qt::transparent, 0, 6);
            row->update();
        }
    return SettingsForm::eventFilter(watched, event);
}

void AutoCompleteSettingsTab::selectInstructionsApp(const QString& bundleId)
{
    saveAppInstructionsDraft();
    m_selectedAppInstructionsBundleId = bundleId;
    m_appInstructionsDraft = AutoCompleteAppProfile::customInstructions(bundleId, &m_context.settings).value_or(QString());
    refreshInstructions();
}

void AutoCompleteSettingsTab::saveAppInstructionsDraft()
{
    AutoCompleteTabLogic::saveInstructionsDraft(m_selectedAppInstructionsBundleId, m_appInstructionsDraft, m_context.settings);
}

void AutoCompleteSettingsTab::refreshInstructions()
{
    clearLayout(m_instructionRows);
    QWidget* card = m_instructionRows->parentWidget();
    const QList<RunningApp> running = m_ports->runningApps();
    const auto name = [&](const QString& id) { return AutoCompleteTabLogic::displayName(id, running, m_ports->installedName); };
    const QStringList ids = AutoCompleteTabLogic::instructionList(m_context.settings, name);
    if (ids.isEmpty())
        m_instructionRows->addWidget(captionLabel(
            QStringLiteral("Give autocomplete different instructions per app \u2014 casual in Slack, formal in Mail, code not prose in Xcode."),
            Theme::themeTextSecondary(), card));
    const QColor accent = Color::accent(m_context.settings);
    for (const QString& id : ids) {
        // Stored ids are lowercase; an app chosen from the menu keeps its own case.
        const bool selected = m_selectedAppInstructionsBundleId && m_selectedAppInstructionsBundleId->compare(id, Qt::CaseInsensitive) == 0;
        const bool curated = !AutoCompleteAppProfile::customInstructions(id, &m_context.settings);
        auto* row = new ChoiceCard(card);
        row->setObjectName(QStringLiteral("instructions:") + id);
        row->setAccessibleName(name(id));
        row->setCheckable(false);
        row->setLook(Qt::transparent, Qt::transparent, 0, 6);
        row->setAttribute(Qt::WA_Hover);
        row->installEventFilter(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 4, 6, 4);
        line->setSpacing(12);
        line->addWidget(ScreenWidgets::symbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("app.fill"),
                                              selected ? accent : Theme::themeTextSecondary(), 18, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(ScreenWidgets::text(name(id), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), row));
        if (curated)
            texts->addWidget(ScreenWidgets::text(QStringLiteral("Curated default"), Theme::font(10, QFont::Normal), Theme::themeTextSecondary(), row));
        line->addLayout(texts);
        line->addStretch();
        connect(row, &QAbstractButton::clicked, this, [this, id] { selectInstructionsApp(id); });
        m_instructionRows->addWidget(row);
    }

    m_editor->setVisible(bool(m_selectedAppInstructionsBundleId));
    if (!m_selectedAppInstructionsBundleId)
        return;
    const QString selectedId = *m_selectedAppInstructionsBundleId;
    m_editorTitle->setText(QStringLiteral("Instructions for ") + name(selectedId));
    if (m_editorText->toPlainText() != m_appInstructionsDraft) {
        const QSignalBlocker block(m_editorText);
        m_editorText->setPlainText(m_appInstructionsDraft);
    }
    const auto curatedText = AutoCompleteAppProfile::defaultInstructions(selectedId);
    const bool showCurated = m_appInstructionsDraft.trimmed().isEmpty() && curatedText;
    m_curatedCaption->setText(showCurated ? QStringLiteral("Curated default: ") + *curatedText : QString());
    m_curatedCaption->setVisible(showCurated);
}

// ---- 7. timing -----------------------------------------------------------------------------------

void AutoCompleteSettingsTab::buildTimingSection()
{
    auto* section = addSection(QStringLiteral("Timing"));
    QWidget* card = section->parentWidget();
    QHBoxLayout* line = row(section, QStringLiteral("Suggestion Delay"));
    QLabel* value = ScreenWidgets::text(QString(), Theme::font(12, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextSecondary(), card);
    value->setObjectName(QStringLiteral("suggestionDelayText"));
    line->addWidget(value);
    auto* slider = new QSlider(Qt::Horizontal, card);
    slider->setObjectName(QStringLiteral("suggestionDelay"));
    slider->setRange(0, 38); // 0.1 s to 2.0 s in steps of 0.05 s
    section->addWidget(slider);
    const SettingsState s = m_context.state;
    const auto show = [s, slider, value] {
        const double delay = s.autoCompleteState().autoCompleteDelay();
        value->setText(AutoCompleteTabLogic::delayText(delay));
        slider->setAccessibleName(AutoCompleteTabLogic::delayAccessibleName(delay));
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround((delay - 0.1) / 0.05)));
    };
    show();
    connect(&s.autoCompleteState(), &AutoCompleteState::autoCompleteDelayChanged, slider, show);
    connect(slider, &QSlider::valueChanged, this, [s](int step) { s.autoCompleteState().setAutoCompleteDelay(std::round((0.1 + step * 0.05) * 100.0) / 100.0); });
    caption(section, QStringLiteral("How long to wait after you stop typing before showing a suggestion. Lower feels more instant; higher means "
                                    "fewer requests."));
}

// ---- 8. context sources --------------------------------------------------------------------------

void AutoCompleteSettingsTab::buildContextSection()
{
    auto* section = addSection(QStringLiteral("Personalization Context"),
                               QStringLiteral("Examples it helps with: completing the name of the person you're replying to, picking up addresses "
                                              "or dates from a thread, matching the formality of a conversation."));
    toggle(section, QStringLiteral("Use clipboard context"), Settings::autoCompleteUseClipboard)
        ->setAccessibleDescription(QStringLiteral("Sends recent clipboard text to the AI so it can use names and details from what you just copied"));
    caption(section, QStringLiteral("When something useful is on your clipboard (e.g. a name or address you just copied from an email), the AI "
                                    "factors it in. Short snippets only \u2014 URLs and code are skipped automatically."));
    toggle(section, QStringLiteral("Use visible screen text (OCR)"), Settings::autoCompleteUseScreenOCR)
        ->setAccessibleDescription(
            QStringLiteral("Captures and reads the visible window so the AI can use names from emails or threads you're replying to"));
    QLabel* note = caption(section, QString());
    note->setObjectName(QStringLiteral("ocrNote"));
    const SettingsState s = m_context.state;
    const auto show = [s, note] {
        if (s.autoCompleteState().autoCompleteUseScreenOCR()) {
            note->setText(QStringLiteral("Requires Screen Recording permission. Quorvel reads the focused element, falls back to the front window, "
                                         "and sends a short snippet to the AI. Everything runs on your computer \u2014 but OCR sees whatever's "
                                         "visible, including other apps, notifications, or chat windows in the background. Turn off if you'd "
                                         "rather not have that included."));
            note->setStyleSheet(QStringLiteral("color: %1;").arg(ScreenWidgets::orange().name()));
        } else {
            note->setText(QStringLiteral("Off by default. The AI stays on your computer either way \u2014 this controls what it can see. When on, "
                                         "OCR picks up names and dates from the message you're replying to, plus anything else visible on "
                                         "screen (other apps, notifications, etc.)."));
            note->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeTextSecondary().name()));
        }
    };
    show();
    connect(&s.autoCompleteState(), &AutoCompleteState::autoCompleteUseScreenOCRChanged, note, show);
}

// ---- 9. long-term memory -------------------------------------------------------------------------

void AutoCompleteSettingsTab::buildMemorySection()
{
    auto* section = addSection(QStringLiteral("Long-term Memory"));
    QWidget* card = section->parentWidget();
    auto* line = new QHBoxLayout;
    line->addWidget(ScreenWidgets::symbol(QStringLiteral("person.crop.circle"), Color::accent(m_context.settings), 20, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(ScreenWidgets::text(QStringLiteral("Remembered entities"), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), card));
    m_memoryCount = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), card);
    m_memoryCount->setObjectName(QStringLiteral("memoryCount"));
    texts->addWidget(m_memoryCount);
    line->addLayout(texts);
    line->addStretch();
    m_forgetButton = smallButton(QStringLiteral("Forget all"), card);
    line->addWidget(m_forgetButton);
    section->addLayout(line);
    caption(section, QStringLiteral("Quorvel learns names, organizations, and dates from your accepted completions and dictations \u2014 per app, on "
                                    "this computer only. Used to suggest the right spelling and to remember people you've been writing to. "
                                    "Never leaves your computer."));

    m_forgetAlert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Forget all remembered entities?"),
                                    QStringLiteral("This deletes the locally-stored list of names, organizations, emails, and dates Quorvel has "
                                                   "learned about across all apps. Suggestions will fall back to generic guesses until the profile "
                                                   "rebuilds."),
                                    QMessageBox::NoButton, this);
    m_forgetAlert->setObjectName(QStringLiteral("forgetEntitiesAlert"));
    m_forgetAlert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* forget = m_forgetAlert->addButton(QStringLiteral("Forget all"), QMessageBox::DestructiveRole);
    connect(m_forgetButton, &QAbstractButton::clicked, m_forgetAlert, [alert = m_forgetAlert] { alert->open(); });
    UserEntityProfile& profile = UserEntityProfile::shared();
    connect(forget, &QPushButton::clicked, this, [&profile] {
        // Written now rather than by the delayed save: a quit within the delay must not bring
        // the forgotten names back.
        profile.setBundles({});
        profile.scheduleSave();
        profile.flush();
    });
    connect(&profile, &UserEntityProfile::bundlesChanged, this, &AutoCompleteSettingsTab::refreshMemory);
    refreshMemory();
}

void AutoCompleteSettingsTab::refreshMemory()
{
    const UserEntityProfile& profile = UserEntityProfile::shared();
    const int records = profile.totalRecordCount();
    m_memoryCount->setText(AutoCompleteTabLogic::memoryCountLine(records, int(profile.bundles().size())));
    m_forgetButton->setEnabled(records > 0);
}

// ---- 10, 11. behaviour and dictation ---------------------------------------------------------------

void AutoCompleteSettingsTab::buildBehaviorSection()
{
    auto* section = addSection(QStringLiteral("Behavior"));
    toggle(section, QStringLiteral("Emoji suggestions"), Settings::autoCompleteEmojiEnabled)
        ->setAccessibleDescription(QStringLiteral("Type a colon shortcode like :smile to get the matching emoji, then press Tab"));
    toggle(section, QStringLiteral("Allow mid-line suggestions"), Settings::autoCompleteAllowMidLine)
        ->setAccessibleDescription(QStringLiteral("When off, suggestions only appear at the end of a line, where they're most accurate"));
    toggle(section, QStringLiteral("Multi-line suggestions"), Settings::autoCompleteMultiLine)
        ->setAccessibleDescription(QStringLiteral("Allow suggestions that span multiple lines \u2014 best for code editors and long-form writing"));
    caption(section, QStringLiteral("Emoji: type \u201c:smile\u201d then Tab. Mid-line and multi-line are off by default because end-of-line, "
                                    "single-line suggestions are the most accurate."));
}

void AutoCompleteSettingsTab::buildDictationSection()
{
    auto* section = addSection(QStringLiteral("Dictation Integration"));
    toggle(section, QStringLiteral("Suggest during dictation"), Settings::autoCompleteDuringDictation)
        ->setAccessibleDescription(QStringLiteral("When enabled, shows suggestions for what you might say next while dictating"));
    caption(section, QStringLiteral("When you pause while dictating, shows a suggestion for what you might say next"));
}

// ---- 12. permissions -------------------------------------------------------------------------------

void AutoCompleteSettingsTab::buildPermissionsSection()
{
    auto* section = addSection(QStringLiteral("Permissions"));
    m_permissionRows = new QVBoxLayout;
    m_permissionRows->setSpacing(8);
    section->addLayout(m_permissionRows);
    connect(&m_context.permissions, &PermissionsManager::permissionChanged, this, &AutoCompleteSettingsTab::refreshPermissions);
    refreshPermissions();
}

void AutoCompleteSettingsTab::refreshPermissions()
{
    clearLayout(m_permissionRows);
    QWidget* card = m_permissionRows->parentWidget();
    PermissionsManager* permissions = &m_context.permissions;
    const struct {
        const char* name;
        bool granted;
        bool canRequest;
    } rows[] = {{"Accessibility", permissions->hasAccessibilityPermission(), false},
                {"Input Monitoring", permissions->hasInputMonitoringPermission(), false},
                {"Screen Recording", permissions->hasScreenRecordingPermission(), true}};
    for (const auto& r : rows) {
        auto* line = new QHBoxLayout;
        line->addWidget(ScreenWidgets::symbol(r.granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                              r.granted ? ScreenWidgets::green() : ScreenWidgets::orange(), 16, card));
        line->addWidget(ScreenWidgets::text(QString::fromUtf8(r.name), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), card));
        line->addStretch();
        if (!r.granted && r.canRequest) {
            auto* grant = new QPushButton(QStringLiteral("Grant Access"), card);
            grant->setFont(Theme::font(11, QFont::Normal));
            grant->setDefault(true);
            // Re-probes the X server's screen capture and, still refused, opens the app's help
            // for it; the flag follows the probe.
            connect(grant, &QPushButton::clicked, this, [permissions] { permissions->requestPermission(PermissionType::screenRecording); });
            line->addWidget(grant);
        } else
            line->addWidget(ScreenWidgets::text(r.granted ? QStringLiteral("Granted") : QStringLiteral("Required"), Theme::font(12, QFont::Normal),
                                                Theme::themeTextSecondary(), card));
        m_permissionRows->addLayout(line);
    }
    QLabel* note = captionLabel(QStringLiteral("Recommended: Helps with cursor detection in apps that don't expose full text metrics. Some apps use "
                                               "custom text rendering and may only support a floating suggestion window or may not expose enough "
                                               "access for inline placement."),
                                permissions->hasScreenRecordingPermission() ? Theme::themeTextSecondary() : ScreenWidgets::orange(), card);
    note->setObjectName(QStringLiteral("permissionsNote"));
    m_permissionRows->addWidget(note);
}

// ---- 13. keyboard shortcuts ------------------------------------------------------------------------

void AutoCompleteSettingsTab::buildShortcutsSection()
{
    auto* section = addSection(QStringLiteral("Keyboard Shortcuts"));
    QWidget* card = section->parentWidget();
    static const ShortcutRow rows[] = {
        {"\u21e5", "Accept full completion", "Inserts the entire suggested text"},
        {"`", "Accept next word only", "Inserts just the first word \u2014 press repeatedly to accept more"},
        {"Esc", "Dismiss suggestion", "Hides the current suggestion"},
    };
    for (const ShortcutRow& r : rows) {
        auto* line = new QHBoxLayout;
        QLabel* cap = ScreenWidgets::text(QString::fromUtf8(r.shortcut), Theme::font(12, QFont::DemiBold, Theme::FontDesign::Rounded),
                                          Theme::themeTextPrimary(), card);
        cap->setAlignment(Qt::AlignCenter);
        cap->setFixedWidth(40);
        QColor fill = Theme::themeTextPrimary();
        fill.setAlphaF(0.08);
        cap->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 4px; padding: 2px;")
                               .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
        line->addWidget(cap, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(ScreenWidgets::text(QString::fromUtf8(r.label), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), card));
        texts->addWidget(captionLabel(QString::fromUtf8(r.description), Theme::themeTextSecondary(), card));
        line->addLayout(texts, 1);
        section->addLayout(line);
    }
}

// ---- 14. diagnostics -------------------------------------------------------------------------------

void AutoCompleteSettingsTab::buildDiagnosticsSection()
{
    auto* section = addSection(QStringLiteral("Diagnostics"));
    QWidget* card = section->parentWidget();
    section->addWidget(ScreenWidgets::text(QStringLiteral("Diagnose Cursor Position"), Theme::font(13, QFont::Medium), Theme::themeTextPrimary(), card));
    caption(section, QStringLiteral("If ghost text appears in the wrong place, click Start, then within 5 seconds switch to the target app (a text "
                                    "editor, a browser, VS Code, etc.) and click into a text field where you want the cursor. The diagnostic will "
                                    "run every position strategy and show what each one returned."));
    m_diagnoseControls = new QWidget(card);
    section->addWidget(m_diagnoseControls);
    m_reportLines = new QVBoxLayout;
    m_reportLines->setSpacing(6);
    section->addLayout(m_reportLines);

    section->addSpacing(8);
    section->addWidget(
        ScreenWidgets::text(QStringLiteral("Inspect Focused Field (deep AX dump)"), Theme::font(13, QFont::Medium), Theme::themeTextPrimary(), card));
    const QString email = m_context.settings.value(Settings::autoCompleteSupportEmailForTab);
    caption(section, QStringLiteral("Click Start, then within 3 seconds switch to the target app and click into the text field. The inspector writes "
                                    "a Markdown file to Documents \u2192 Quorvel \u2192 Diagnostics with the full Accessibility surface of that field \u2014 selected-range "
                                    "support, bounds-for-range geometry, text-marker availability, and every AX attribute. Attach the file when "
                                    "reporting positioning issues to ")
                         + email + QLatin1Char('.'));
    m_inspectorControls = new QWidget(card);
    section->addWidget(m_inspectorControls);
    m_inspectorLines = new QVBoxLayout;
    m_inspectorLines->setContentsMargins(0, 4, 0, 0);
    section->addLayout(m_inspectorLines);
    new QHBoxLayout(m_diagnoseControls);
    new QHBoxLayout(m_inspectorControls);
    m_diagnoseControls->layout()->setContentsMargins(0, 0, 0, 0);
    m_inspectorControls->layout()->setContentsMargins(0, 0, 0, 0);
    refreshDiagnostics();
}

int AutoCompleteSettingsTab::diagnoseCountdown() const { return m_diagnose ? m_diagnose->countdown() : 0; }
int AutoCompleteSettingsTab::inspectorCountdown() const { return m_inspector ? m_inspector->countdown() : 0; }

void AutoCompleteSettingsTab::startDiagnosis()
{
    if (!m_ports->diagnoseCursorPosition)
        return;
    m_diagnosticReport.reset();
    QPointer<AutoCompleteSettingsTab> self(this);
    auto ports = m_ports;
    m_diagnose->start([self, ports] {
        auto report = ports->diagnoseCursorPosition();
        if (self) {
            self->m_diagnosticReport = std::move(report);
            self->refreshDiagnostics();
        }
    });
    refreshDiagnostics();
}

void AutoCompleteSettingsTab::cancelDiagnosis() { m_diagnose->cancel(); }

void AutoCompleteSettingsTab::startInspector()
{
    m_inspectorResult.reset();
    QPointer<AutoCompleteSettingsTab> self(this);
    auto ports = m_ports;
    m_inspector->start([self, ports] {
        const auto written = ports->dumpFocusedField();
        if (self) {
            self->m_inspectorResult = written ? InspectorResult{true, *written} : InspectorResult{false, written.error()};
            self->refreshDiagnostics();
        }
    });
    refreshDiagnostics();
}

void AutoCompleteSettingsTab::cancelInspector() { m_inspector->cancel(); }

void AutoCompleteSettingsTab::refreshDiagnostics()
{
    const auto controls = [this](QWidget* holder, int count, const QString& startText, const QString& symbol, bool prominent, bool available,
                                 void (AutoCompleteSettingsTab::*start)(), void (AutoCompleteSettingsTab::*cancel)()) {
        clearLayout(holder->layout());
        auto* line = static_cast<QHBoxLayout*>(holder->layout());
        if (!available) {
            line->addWidget(captionLabel(QStringLiteral("Not available: the auto-complete services are not running."), ScreenWidgets::orange(), holder));
            return;
        }
        if (count < 1) {
            auto* button = new QPushButton(Icons::symbol(symbol, prominent ? Color::accentContrastText(m_context.settings) : Theme::themeTextPrimary()),
                                           startText, holder);
            button->setDefault(prominent);
            connect(button, &QPushButton::clicked, this, start);
            line->addWidget(button);
            line->addStretch();
            return;
        }
        QLabel* countdown = ScreenWidgets::text(QStringLiteral("Switch to target app \u2014 %1s").arg(count),
                                                Theme::font(12, QFont::Normal, Theme::FontDesign::Monospaced), ScreenWidgets::orange(), holder);
        countdown->setObjectName(QStringLiteral("countdown"));
        line->addWidget(countdown);
        line->addStretch();
        QPushButton* cancelButton = smallButton(QStringLiteral("Cancel"), holder);
        connect(cancelButton, &QPushButton::clicked, this, cancel);
        line->addWidget(cancelButton);
    };
    controls(m_diagnoseControls, diagnoseCountdown(), QStringLiteral("Start (5-second countdown)"), QStringLiteral("target"), true,
             bool(m_ports->diagnoseCursorPosition), &AutoCompleteSettingsTab::startDiagnosis, &AutoCompleteSettingsTab::cancelDiagnosis);
    controls(m_inspectorControls, inspectorCountdown(), QStringLiteral("Start (3-second countdown)"), QStringLiteral("magnifyingglass"), false,
             true, &AutoCompleteSettingsTab::startInspector, &AutoCompleteSettingsTab::cancelInspector);

    clearLayout(m_reportLines);
    QWidget* card = m_diagnoseControls->parentWidget();
    if (m_diagnosticReport) {
        using K = AutoCompleteTabLogic::ReportLine::Kind;
        bool firstHeading = true;
        for (const auto& l : AutoCompleteTabLogic::reportLines(*m_diagnosticReport)) {
            switch (l.kind) {
            case K::divider: m_reportLines->addWidget(ScreenWidgets::line(card)); break;
            case K::heading:
                if (!firstHeading)
                    m_reportLines->addSpacing(4);
                firstHeading = false;
                m_reportLines->addWidget(ScreenWidgets::text(l.text, Theme::font(11, QFont::DemiBold), Theme::themeTextPrimary(), card));
                break;
            case K::value: {
                QLabel* v = ScreenWidgets::text(l.text, Theme::font(11, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextPrimary(), card);
                v->setTextInteractionFlags(Qt::TextSelectableByMouse);
                v->setWordWrap(true);
                m_reportLines->addWidget(v);
                break;
            }
            case K::warning:
                m_reportLines->addSpacing(4);
                m_reportLines->addWidget(captionLabel(l.text, ScreenWidgets::orange(), card));
                break;
            case K::strategy: {
                auto* line = new QHBoxLayout;
                line->setSpacing(6);
                line->addWidget(ScreenWidgets::symbol(l.ok ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle"),
                                                      l.ok ? ScreenWidgets::green() : ScreenWidgets::orange(), 14, card),
                                0, Qt::AlignTop);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(1);
                QLabel* name = ScreenWidgets::text(l.text, Theme::font(11, QFont::Medium, Theme::FontDesign::Monospaced), Theme::themeTextPrimary(), card);
                name->setWordWrap(true);
                texts->addWidget(name);
                QLabel* detail = ScreenWidgets::text(l.detail, Theme::font(10, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextTertiary(), card);
                detail->setWordWrap(true);
                detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
                texts->addWidget(detail);
                line->addLayout(texts, 1);
                m_reportLines->addLayout(line);
                break;
            }
            }
        }
    }

    clearLayout(m_inspectorLines);
    if (m_inspectorResult) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        if (m_inspectorResult->success) {
            line->addWidget(ScreenWidgets::symbol(QStringLiteral("checkmark.circle.fill"), ScreenWidgets::green(), 16, card));
            const QString text = QStringLiteral("Wrote ") + QFileInfo(m_inspectorResult->pathOrMessage).fileName();
            ElidedLabel* wrote = ScreenWidgets::elided(text, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), card);
            wrote->setObjectName(QStringLiteral("inspectorWrote"));
            line->addWidget(wrote, 1);
            QPushButton* reveal = smallButton(QStringLiteral("Show in File Manager"), card);
            const QString path = m_inspectorResult->pathOrMessage;
            auto revealFile = m_context.revealFolder;
            connect(reveal, &QPushButton::clicked, this, [revealFile, path] {
                if (revealFile)
                    revealFile(path);
            });
            line->addWidget(reveal);
        } else {
            line->addWidget(ScreenWidgets::symbol(QStringLiteral("exclamationmark.triangle.fill"), ScreenWidgets::orange(), 16, card));
            QLabel* message = captionLabel(m_inspectorResult->pathOrMessage, Theme::themeTextSecondary(), card);
            message->setObjectName(QStringLiteral("inspectorFailure"));
            line->addWidget(message, 1);
        }
        m_inspectorLines->addLayout(line);
    }
}

#include "moc_AutoCompleteSettingsTab.cpp"
