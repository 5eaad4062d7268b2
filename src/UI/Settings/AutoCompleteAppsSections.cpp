// The Auto-Complete tab's per-app sections: the apps autocomplete leaves alone, picked from
// the running ones, and each app's own instructions with the curated ones beside them.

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
#include "UI/Settings/AutoCompleteTabWidgets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace AutoCompleteTabWidgets;
using AutoCompleteTabLogic::RunningApp;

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
