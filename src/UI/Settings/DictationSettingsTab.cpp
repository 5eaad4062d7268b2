#include "UI/Settings/DictationSettingsTab.h"
#include "TextProcessing/SettingsTable.h"
#include "System/SettingsTable.h"
#include "Assistant/SettingsTable.h"
#include "Assistant/ShellCommandRunner.h"

#include "State/DictationSettings.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/SettingsStore.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), parent);
    label->setWordWrap(true);
    return label;
}

/// A row holding the title over its caption, and a switch at the trailing edge.
ToggleSwitch* switchRow(QVBoxLayout* section, const QString& title, const QString& caption, int indent)
{
    auto* row = new QWidget(section->parentWidget());
    row->setObjectName(QStringLiteral("row:") + title);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(indent, 0, 0, 0);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(ScreenWidgets::text(title, Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), row));
    text->addWidget(captionLabel(caption, row));
    line->addLayout(text, 1);
    auto* box = new ToggleSwitch(QString(), row);
    box->setAccessibleName(title);
    line->addWidget(box, 0, Qt::AlignVCenter);
    section->addWidget(row);
    return box;
}
}

const QList<QPair<QString, QString>>& DictationSettingsTab::languages()
{
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("en-US"), QStringLiteral("English (US)")}, {QStringLiteral("en-GB"), QStringLiteral("English (UK)")},
        {QStringLiteral("es-ES"), QStringLiteral("Spanish")},      {QStringLiteral("fr-FR"), QStringLiteral("French")},
        {QStringLiteral("de-DE"), QStringLiteral("German")},       {QStringLiteral("ja-JP"), QStringLiteral("Japanese")},
        {QStringLiteral("zh-CN"), QStringLiteral("Chinese (Simplified)")},
    };
    return list;
}

DictationSettingsTab::ModeText DictationSettingsTab::modeText(AIEnhancementMode mode)
{
    switch (mode) {
    case AIEnhancementMode::proofread:
        return {QStringLiteral("Proofread"), QStringLiteral("Fix grammar, spelling, and punctuation"), QStringLiteral("checkmark.circle")};
    case AIEnhancementMode::concise:
        return {QStringLiteral("Make Concise"), QStringLiteral("Shorten and simplify the text"),
                QStringLiteral("arrow.down.right.and.arrow.up.left")};
    case AIEnhancementMode::professional:
        return {QStringLiteral("Professional Tone"), QStringLiteral("Rewrite in a formal, professional style"), QStringLiteral("briefcase")};
    case AIEnhancementMode::friendly:
        return {QStringLiteral("Friendly Tone"), QStringLiteral("Rewrite in a casual, friendly style"), QStringLiteral("face.smiling")};
    }
    return {};
}

ToggleSwitch* DictationSettingsTab::captionedToggle(QVBoxLayout* section, const QString& title, const QString& caption,
                                                    const Setting<bool>& setting)
{
    ToggleSwitch* box = switchRow(section, title, caption, 0);
    box->setObjectName(setting.key);
    SettingsStore* store = &settings();
    follow(setting, box, [box, store, setting] {
        const QSignalBlocker block(box);
        box->setChecked(store->value(setting));
    });
    connect(box, &QCheckBox::clicked, this, [store, setting](bool on) { store->set(setting, on); });
    return box;
}

QString DictationSettingsTab::agentCaption(DesktopSession::HotkeyRoute route)
{
    using Route = DesktopSession::HotkeyRoute;
    // A compositor binding and a desktop command run only the dictation key's commands.
    if (route == Route::compositorBinding || route == Route::customCommand)
        return QStringLiteral("The agent's hotkey does nothing on this desktop: only the dictation key reaches Quorvel here");
    return QStringLiteral("Hold Alt+Shift for voice commands and system controls");
}

DictationSettingsTab::DictationSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Speech Engine"), parent)
{
    const SettingsState state = context.state;
    SettingsStore* store = &settings();

    QVBoxLayout* numbers = section(QStringLiteral("Number Formatting"));
    captionedToggle(numbers, QStringLiteral("Write numbers as digits"),
                    QString::fromUtf8("\u201Ctwenty three dollars at nine thirty\u201D becomes \u201C$23 at 9:30\u201D. Dates, times, prices, "
                                      "phone numbers and years, English only."),
                    Settings::writeNumbersAsDigits);

    // The shell switches show only under the switch they depend on; hiding one keeps its value.
    QVBoxLayout* agent = section(QStringLiteral("Agent Settings"), QStringLiteral("brain"));
    captionedToggle(agent, QStringLiteral("Enable Agent Mode"), agentCaption(DesktopSession::current().hotkeyRoute()),
                    Settings::agentModeEnabled);
    ToggleSwitch* shell = captionedToggle(agent, QStringLiteral("Enable Shell Commands"), QStringLiteral("Allow Agent to run terminal commands"),
                                          Settings::agentEnableShellCommands);
    ToggleSwitch* autoRun = captionedToggle(agent, QStringLiteral("Auto-run Safe Commands"),
                                            QStringLiteral("Automatically execute read-only commands (ls, pwd, etc.)"),
                                            Settings::agentAutoRunSafeCommands);
    autoRun->parentWidget()->layout()->setContentsMargins(20, 0, 0, 0);
    auto legend = new QWidget(agent->parentWidget());
    legend->setObjectName(QStringLiteral("safetyLegend"));
    auto* lines = new QVBoxLayout(legend);
    lines->setContentsMargins(0, 4, 0, 0);
    lines->setSpacing(4);
    for (const char* line : {"Shell command safety levels:", "\u2022 Safe (green): Read-only commands, auto-run if enabled",
                             "\u2022 Moderate (yellow): Reversible changes, requires confirmation",
                             "\u2022 Risky (orange): Potentially destructive, requires confirmation",
                             "\u2022 Blocked (red): Never executed (rm -rf, sudo, etc.)"})
        lines->addWidget(captionLabel(QString::fromUtf8(line), legend));
    // Said only where lines cannot run in a process namespace of their own.
    QLabel* uncontained = captionLabel(QString(), legend);
    uncontained->setObjectName(QStringLiteral("shellNotContained"));
    uncontained->setWordWrap(true);
    uncontained->hide();
    lines->addWidget(uncontained);
    ShellCommandRunner::whenContainmentKnown(ShellCommandRunner::defaultRunner(), uncontained, [uncontained](const QString& notContained) {
        uncontained->setText(notContained);
        uncontained->setVisible(!notContained.isEmpty());
    });
    agent->addWidget(legend);
    QWidget* shellRow = shell->parentWidget();
    QWidget* autoRunRow = autoRun->parentWidget();
    auto showShell = [store, shellRow, autoRunRow] {
        const bool agentOn = store->value(Settings::agentModeEnabled);
        const bool shellOn = store->value(Settings::agentEnableShellCommands);
        shellRow->setVisible(agentOn);
        autoRunRow->setVisible(agentOn && shellOn);
    };
    follow(Settings::agentModeEnabled, shellRow, showShell);
    follow(Settings::agentEnableShellCommands, autoRunRow, showShell);

    QVBoxLayout* recognition = section(QStringLiteral("Recognition"));
    QList<QPair<QString, QString>> choices;
    for (const auto& [code, name] : languages())
        choices.append({name, code});
    choice(recognition, QStringLiteral("Language"), Settings::selectedLanguageForText, choices);
    toggle(recognition, QStringLiteral("Auto-punctuation"), Settings::autoPunctuation);

    QVBoxLayout* enhancement = section(QStringLiteral("AI Text Enhancement"), QStringLiteral("cpu"));
    ToggleSwitch* enhance = switchRow(enhancement, QStringLiteral("AI Text Enhancement"),
                                      QStringLiteral("Use on-device LLM to proofread text before pasting"), 0);
    enhance->setObjectName(QStringLiteral("aiTextEnhancement"));
    auto refreshEnhance = [enhance, state] {
        const QSignalBlocker block(enhance);
        enhance->setChecked(state.dictationSettings().aiTextEnhancement());
    };
    refreshEnhance();
    connect(&state.dictationSettings(), &DictationSettings::aiTextEnhancementChanged, enhance, refreshEnhance);
    connect(enhance, &QCheckBox::clicked, this, [state](bool on) { state.dictationSettings().setAiTextEnhancement(on); });

    auto* modeRow = new QWidget(enhancement->parentWidget());
    modeRow->setObjectName(QStringLiteral("row:Enhancement Mode"));
    auto* modeColumn = new QVBoxLayout(modeRow);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(4);
    auto* modeLine = new QHBoxLayout;
    modeLine->addWidget(ScreenWidgets::text(QStringLiteral("Enhancement Mode"), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), modeRow));
    modeLine->addStretch();
    auto* mode = new QComboBox(modeRow);
    mode->setObjectName(QStringLiteral("aiEnhancementMode"));
    mode->setAccessibleName(QStringLiteral("Enhancement Mode"));
    for (AIEnhancementMode m : AIEnhancementModes::allCases()) {
        const ModeText text = modeText(m);
        mode->addItem(Icons::symbol(text.symbol, Theme::themeTextPrimary()), text.label, AIEnhancementModes::rawValue(m));
        mode->setItemData(mode->count() - 1, text.description, Qt::ToolTipRole);
    }
    modeLine->addWidget(mode);
    modeColumn->addLayout(modeLine);
    QLabel* modeDescription = captionLabel(QString(), modeRow);
    modeDescription->setObjectName(QStringLiteral("modeDescription"));
    modeDescription->setAlignment(Qt::AlignRight);
    modeColumn->addWidget(modeDescription);
    enhancement->addWidget(modeRow);
    // Any stored text that is not a mode reads as Proofread; it stays stored until a pick.
    auto refreshMode = [mode, modeDescription, state] {
        const QSignalBlocker block(mode);
        mode->setCurrentIndex(indexOfData(mode, AIEnhancementModes::rawValue(state.dictationSettings().aiEnhancementMode())));
        modeDescription->setText(modeText(state.dictationSettings().aiEnhancementMode()).description);
    };
    refreshMode();
    connect(&state.dictationSettings(), &DictationSettings::aiEnhancementModeRawChanged, mode, refreshMode);
    connect(mode, &QComboBox::activated, this, [mode, state](int i) { state.dictationSettings().setAiEnhancementModeRaw(mode->itemData(i).toString()); });
    auto showMode = [modeRow, state] { modeRow->setVisible(state.dictationSettings().aiTextEnhancement()); };
    showMode();
    connect(&state.dictationSettings(), &DictationSettings::aiTextEnhancementChanged, modeRow, showMode);
    caption(enhancement, QStringLiteral("When enabled, dictated text is enhanced using the on-device LLM before being pasted. This adds processing "
                                        "time but can improve grammar and clarity. Off by default."));
    finish();
}

#include "moc_DictationSettingsTab.cpp"
