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
#include "System/PermissionsManager.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/AutoCompleteDiagnostics.h"
#include "UI/Settings/AutoCompleteTabLogic.h"
#include "UI/Settings/AutoCompleteTabWidgets.h"
#include "UI/Settings/InlineLLMDownloadRow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace AutoCompleteTabWidgets;

namespace {
using AutoCompleteTabLogic::RunningApp;

QList<RunningApp> desktopRunningApps()
{
    // Ordinary apps: those with a window on the window manager's client list, as the workspace
    // last read it off the main thread.
    QList<RunningApp> apps;
    for (const auto& app : Workspace::shared().openApplications())
        apps << RunningApp{app.bundleIdentifier, app.localizedName};
    return apps;
}

std::optional<QString> installedAppName(const QString& bundleId)
{
    if (const auto entry = Workspace::shared().desktopEntryFor(0, {}, {}, bundleId); entry && !entry->name.isEmpty())
        return entry->name;
    return std::nullopt;
}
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
            return AXInspector::focusedFieldDump(Workspace::shared(), settings->value(Settings::autoCompleteSupportEmailForTab));
        };
    }
    if (!m_ports->diagnoseCursorPosition)
        if (auto* services = m_context.state.autoCompleteServices()) {
            QPointer<AutoCompleteServices> guard(services);
            m_ports->diagnoseCursorPosition = [guard]() -> AutoCompleteTabDependencies::WorkerJob<ContextCaptureService::DiagnosticReport> {
                if (!guard)
                    return [] { return ContextCaptureService::DiagnosticReport{}; };
                return guard->cursorDiagnosis();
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
    const auto follow = [this, s] {
        m_enabledSections->setVisible(s.autoCompleteState().isAvailable() && s.autoCompleteState().autoCompleteEnabled());
    };
    connect(&s.autoCompleteState(), &AutoCompleteState::autoCompleteEnabledChanged, this, follow);
    connect(&s.autoCompleteState(), &AutoCompleteState::unavailableReasonChanged, this, follow);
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
    // Where the session gives no keystrokes (Wayland) the switch is off and says why.
    QLabel* unavailable = captionLabel(QString(), ScreenWidgets::orange(), card);
    unavailable->setObjectName(QStringLiteral("autoCompleteUnavailable"));
    const auto show = [toggle, unavailable, s] {
        const QSignalBlocker block(toggle);
        const bool available = s.autoCompleteState().isAvailable();
        toggle->setChecked(available && s.autoCompleteState().autoCompleteEnabled());
        toggle->setEnabled(available);
        unavailable->setText(s.autoCompleteState().unavailableReason());
        unavailable->setVisible(!available);
    };
    show();
    connect(&s.autoCompleteState(), &AutoCompleteState::autoCompleteEnabledChanged, toggle, show);
    connect(&s.autoCompleteState(), &AutoCompleteState::unavailableReasonChanged, toggle, show);
    connect(toggle, &QCheckBox::clicked, this, [this, show](bool on) {
        setEnabledFromToggle(on);
        show(); // the alert leaves the switch off until "Enable"
    });
    cardColumn->addWidget(captionLabel(QStringLiteral("Shows inline text suggestions as you type in other apps. Press Tab to accept all, ` to "
                                                      "accept one word, Escape to dismiss."),
                                       Theme::themeTextSecondary(), card));
    cardColumn->addWidget(unavailable);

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
    if (on && !s.autoCompleteState().isAvailable())
        return;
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

#include "moc_AutoCompleteSettingsTab.cpp"
