// The Auto-Complete tab's system sections: the permissions it needs, its keyboard shortcuts,
// and the diagnostics (the field inspector and the check of the whole path) with their countdowns.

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
#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"
#include "Platform/WorkPool.h"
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
#include <QThreadPool>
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

struct ShortcutRow {
    const char* shortcut;
    const char* label;
    const char* description;
};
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

namespace {
/// Runs a diagnostic's job on the work pool with its deadline; `shown` gets the outcome on the
/// main thread while `tab` lives (none: no answer in time). A countdown that outlived its tab
/// still runs its job, for nobody to be shown.
template <class Result>
void runDiagnostic(const QPointer<AutoCompleteSettingsTab>& tab, Clock& clock, std::function<Result()> job,
                   std::function<void(std::optional<Result>)> shown)
{
    if (!tab) {
        WorkPool::instance()->start([job = std::move(job)] { job(); });
        return;
    }
    BackgroundWork::runWithin<Result>(tab.data(), clock, AutoCompleteDiagnostics::deadline, std::move(job), std::move(shown));
}
}

int AutoCompleteSettingsTab::diagnoseCountdown() const { return m_diagnose ? m_diagnose->countdown() : 0; }
int AutoCompleteSettingsTab::inspectorCountdown() const { return m_inspector ? m_inspector->countdown() : 0; }

void AutoCompleteSettingsTab::startDiagnosis()
{
    if (!m_ports->diagnoseCursorPosition)
        return;
    m_diagnosticReport.reset();
    m_diagnosisFailure.reset();
    QPointer<AutoCompleteSettingsTab> self(this);
    auto ports = m_ports;
    Clock* clock = &m_context.clock;
    m_diagnose->start([self, ports, clock] {
        using Report = ContextCaptureService::DiagnosticReport;
        runDiagnostic<Report>(self, *clock, ports->diagnoseCursorPosition(), [self](std::optional<Report> report) {
            self->m_diagnosing = false;
            if (report)
                self->m_diagnosticReport = std::move(*report);
            else
                self->m_diagnosisFailure = AutoCompleteDiagnostics::noAnswer();
            self->refreshDiagnostics();
        });
        if (self) {
            self->m_diagnosing = true;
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
    Clock* clock = &m_context.clock;
    m_inspector->start([self, ports, clock] {
        using Written = std::expected<QString, QString>;
        runDiagnostic<Written>(self, *clock, ports->dumpFocusedField(), [self](std::optional<Written> written) {
            self->m_inspecting = false;
            if (!written)
                self->m_inspectorResult = InspectorResult{false, AutoCompleteDiagnostics::noAnswer()};
            else
                self->m_inspectorResult = *written ? InspectorResult{true, **written} : InspectorResult{false, written->error()};
            self->refreshDiagnostics();
        });
        if (self) {
            self->m_inspecting = true;
            self->refreshDiagnostics();
        }
    });
    refreshDiagnostics();
}

void AutoCompleteSettingsTab::cancelInspector() { m_inspector->cancel(); }

void AutoCompleteSettingsTab::refreshDiagnostics()
{
    const auto controls = [this](QWidget* holder, int count, bool working, const QString& startText, const QString& symbol, bool prominent,
                                 bool available, void (AutoCompleteSettingsTab::*start)(), void (AutoCompleteSettingsTab::*cancel)()) {
        clearLayout(holder->layout());
        auto* line = static_cast<QHBoxLayout*>(holder->layout());
        if (!available) {
            line->addWidget(captionLabel(QStringLiteral("Not available: the auto-complete services are not running."), ScreenWidgets::orange(), holder));
            return;
        }
        if (working && count < 1) {
            QLabel* reading = ScreenWidgets::text(QStringLiteral("Reading the focused field..."), Theme::font(12, QFont::Normal),
                                                  Theme::themeTextSecondary(), holder);
            reading->setObjectName(QStringLiteral("diagnosticWorking"));
            reading->setWordWrap(false);
            line->addWidget(reading);
            line->addStretch();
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
    controls(m_diagnoseControls, diagnoseCountdown(), m_diagnosing, QStringLiteral("Start (5-second countdown)"), QStringLiteral("target"), true,
             bool(m_ports->diagnoseCursorPosition), &AutoCompleteSettingsTab::startDiagnosis, &AutoCompleteSettingsTab::cancelDiagnosis);
    controls(m_inspectorControls, inspectorCountdown(), m_inspecting, QStringLiteral("Start (3-second countdown)"), QStringLiteral("magnifyingglass"), false,
             true, &AutoCompleteSettingsTab::startInspector, &AutoCompleteSettingsTab::cancelInspector);

    clearLayout(m_reportLines);
    QWidget* card = m_diagnoseControls->parentWidget();
    if (m_diagnosisFailure) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(ScreenWidgets::symbol(QStringLiteral("exclamationmark.triangle.fill"), ScreenWidgets::orange(), 16, card), 0, Qt::AlignTop);
        QLabel* message = captionLabel(*m_diagnosisFailure, Theme::themeTextSecondary(), card);
        message->setObjectName(QStringLiteral("diagnosisFailure"));
        line->addWidget(message, 1);
        m_reportLines->addLayout(line);
    }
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
