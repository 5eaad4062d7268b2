// The Auto-Complete tab over the settings test world: the switch and its one-time warning, the
// sections that follow it, the completion, timing and context controls, the permissions rows,
// excluded apps and per-app instructions, the entity memory's "Forget all", the two diagnostics
// on the fake clock, and the language-model row over a model manager of the test home.

#include "Base/Theme.h"
#include "AutoComplete/AXInspector.h"
#include "AutoComplete/AutoCompleteAppProfile.h"
#include "AutoComplete/UserEntityProfile.h"
#include "Models/ModelManager.h"
#include "Platform/AppPaths.h"
#include "Platform/WorkPool.h"
#include "UI/Settings/AutoCompleteDiagnostics.h"
#include "UI/Settings/AutoCompleteSettingsTab.h"
#include "UI/Settings/InlineLLMDownloadRow.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

#include "SettingsWorld.h"
#include "FakeClock.h"
#include "FakeWorkspace.h"

using namespace std::chrono_literals;
using AutoCompleteTabLogic::RunningApp;

namespace {
struct TabWorld : SettingsWorld {
    std::shared_ptr<AutoCompleteTabDependencies> ports = std::make_shared<AutoCompleteTabDependencies>();
    QList<RunningApp> running;
    QHash<QString, QString> installed;
    std::unique_ptr<AutoCompleteSettingsTab> tab;
    QList<SettingsTab> selections;

    TabWorld()
    {
        ports->runningApps = [this] { return running; };
        ports->installedName = [this](const QString& id) -> std::optional<QString> {
            if (installed.contains(id))
                return installed.value(id);
            return std::nullopt;
        };
        // The model row's manager: folders in the test home, downloads that never leave it.
        auto& models = SharedRegistry::install(std::make_unique<ModelManager>(world.store(), world.clock));
        models.setDownloadRunner([](const QString&, ModelManager::ProgressHandler) {});
    }
    ModelManager& models() { return ModelManager::shared(); }
    AutoCompleteSettingsTab& open()
    {
        SettingsContext c = context();
        c.autoComplete = ports;
        c.select = [this](SettingsTab t) { selections << t; };
        tab = std::make_unique<AutoCompleteSettingsTab>(c);
        tab->resize(900, 2400);
        return *tab;
    }
    template <class T = QWidget>
    T* child(const QString& name) const
    {
        return tab->findChild<T*>(name);
    }
    void click(const QString& objectName)
    {
        auto* b = child<QAbstractButton>(objectName);
        ASSERT_TRUE(b) << objectName.toStdString();
        b->click();
        settleEvents();
    }
    QStringList menuItems(const QString& menuName)
    {
        QMenu* menu = child<QToolButton>(menuName)->menu();
        emit menu->aboutToShow();
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text();
        return out;
    }
    void choose(const QString& menuName, const QString& item)
    {
        QMenu* menu = child<QToolButton>(menuName)->menu();
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text() == item)
                a->trigger();
        settleEvents();
    }
    QStringList texts() const { return labelTexts(tab.get()); }
};

/// The shown button with that text (not one of a closed alert, not one on its way out).
QAbstractButton* shownButton(const QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}

UserEntityProfile::EntityRecord record(const QString& value)
{
    const QDateTime t = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    return {value, UserEntityProfile::EntityRecord::Kind::person, t, t, 1};
}

/// Bundles of the given apps, each with records named by the given values.
UserEntityProfile::Bundles bundlesOf(const QList<std::pair<QString, QStringList>>& apps)
{
    UserEntityProfile::Bundles out;
    for (const auto& [id, values] : apps) {
        UserEntityProfile::AppEntityBundle b;
        b.bundleId = id;
        for (const QString& v : values)
            b.records << record(v);
        out.insert(id, b);
    }
    return out;
}
}

// ---- the switch ------------------------------------------------------------------------------

TEST(AutoCompleteTab, SwitchingOnAsksOnceAndStoresNothingUntilEnable)
{
    struct Case {
        const char* name;
        bool confirmedBefore;
        const char* answer; ///< button pressed in the alert, or "" when none is expected
        bool enabledAfter;
        bool confirmedAfter;
    };
    const Case cases[] = {
        {"first time, Cancel", false, "Cancel", false, false},
        {"first time, Enable", false, "Enable", true, true},
        {"accepted before", true, "", true, true},
    };
    for (const Case& c : cases) {
        TabWorld w;
        if (c.confirmedBefore)
            w.state->autoCompleteState().setAutoCompleteEnabledConfirmed(true);
        auto& tab = w.open();
        EXPECT_FALSE(tab.enabledSections()->isVisibleTo(&tab)) << c.name;
        w.click("autoCompleteEnabled");
        EXPECT_EQ(tab.warningAlert()->isVisible(), *c.answer != 0) << c.name;
        if (*c.answer) {
            // Nothing is stored while the question is open, and the switch stays off.
            EXPECT_FALSE(w.world.store().contains("autoCompleteEnabled")) << c.name;
            EXPECT_FALSE(w.child<QAbstractButton>("autoCompleteEnabled")->isChecked()) << c.name;
            button(tab.warningAlert(), c.answer)->click();
            SettingsWorld::settleEvents();
        }
        EXPECT_EQ(w.state->autoCompleteState().autoCompleteEnabled(), c.enabledAfter) << c.name;
        EXPECT_EQ(w.world.store().contains("autoCompleteEnabledConfirmed"), c.confirmedAfter) << c.name;
        EXPECT_EQ(w.child<QAbstractButton>("autoCompleteEnabled")->isChecked(), c.enabledAfter) << c.name;
        EXPECT_EQ(tab.enabledSections()->isVisibleTo(&tab), c.enabledAfter) << c.name;
    }
}

TEST(AutoCompleteTab, SwitchingOffNeverAsksAndTheSectionsFollowTheSettingFromAnywhere)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabledConfirmed(true);
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    auto& tab = w.open();
    EXPECT_TRUE(tab.enabledSections()->isVisibleTo(&tab));
    w.click("autoCompleteEnabled");
    EXPECT_FALSE(tab.warningAlert()->isVisible());
    EXPECT_FALSE(w.world.store().boolOr("autoCompleteEnabled", true));
    EXPECT_FALSE(tab.enabledSections()->isVisibleTo(&tab));
    // Another screen writes the same key.
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    EXPECT_TRUE(tab.enabledSections()->isVisibleTo(&tab));
    w.click("autoCompleteEnabled");
    w.click("autoCompleteEnabled");
    EXPECT_FALSE(tab.warningAlert()->isVisible());
    EXPECT_TRUE(w.state->autoCompleteState().autoCompleteEnabled());
}

// ---- completion, timing, context ---------------------------------------------------------------

TEST(AutoCompleteTab, DefaultsAreShownWithoutStoringAnything)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    const QStringList before = w.world.store().keys();
    w.open();
    EXPECT_EQ(w.child<QComboBox>("autoCompleteMaxWords")->currentText(), "Medium (2-4 words)");
    const QList<std::pair<const char*, bool>> toggles = {
        {"autoCompleteIncludeTrailingSpace", false}, {"autoCompleteUseClipboard", true}, {"autoCompleteUseScreenOCR", false},
        {"autoCompleteEmojiEnabled", true},          {"autoCompleteAllowMidLine", false}, {"autoCompleteMultiLine", false},
        {"autoCompleteDuringDictation", false}};
    for (const auto& [key, on] : toggles)
        EXPECT_EQ(w.child<QAbstractButton>(key)->isChecked(), on) << key;
    EXPECT_TRUE(w.child<QLabel>("ocrNote")->text().startsWith("Off by default."));
    EXPECT_EQ(w.child<QLabel>("suggestionDelayText")->text(), "0.1s");
    EXPECT_EQ(w.child<QSlider>("suggestionDelay")->accessibleName(), "Suggestion delay: 0.10 seconds");
    EXPECT_EQ(w.world.store().keys(), before);

    // OCR on: the orange screen-capture warning replaces the note.
    w.click("autoCompleteUseScreenOCR");
    EXPECT_TRUE(w.child<QLabel>("ocrNote")->text().startsWith("Requires Screen Recording permission."));
    EXPECT_TRUE(w.child<QLabel>("ocrNote")->styleSheet().contains(ScreenWidgets::orange().name()));
}

TEST(AutoCompleteTab, LengthPickerAndDelaySliderStoreTheirValues)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    w.world.store().setInt("autoCompleteMaxWords", 5); // written elsewhere: no choice matches
    w.open();
    auto* length = w.child<QComboBox>("autoCompleteMaxWords");
    EXPECT_EQ(length->currentIndex(), -1);
    EXPECT_EQ(w.world.store().intOr("autoCompleteMaxWords", 0), 5);
    length->setCurrentIndex(2);
    emit length->activated(2);
    EXPECT_EQ(w.state->autoCompleteState().autoCompleteMaxWords(), 6);

    auto* slider = w.child<QSlider>("suggestionDelay");
    struct Step {
        int position;
        double stored;
        const char* text;
        const char* accessible;
    };
    for (const Step& s : {Step{slider->maximum(), 2.0, "2.0s", "Suggestion delay: 2.00 seconds"},
                          Step{slider->minimum(), 0.1, "0.1s", "Suggestion delay: 0.10 seconds"},
                          Step{4, 0.3, "0.3s", "Suggestion delay: 0.30 seconds"}}) {
        slider->setValue(s.position);
        EXPECT_DOUBLE_EQ(w.state->autoCompleteState().autoCompleteDelay(), s.stored);
        EXPECT_EQ(w.child<QLabel>("suggestionDelayText")->text(), s.text);
        EXPECT_EQ(slider->accessibleName(), s.accessible);
    }
    // The slider stops at its ends.
    slider->setValue(slider->maximum() + 5);
    EXPECT_DOUBLE_EQ(w.state->autoCompleteState().autoCompleteDelay(), 2.0);
}

TEST(AutoCompleteTab, PermissionRowsShowTheManagersFlags)
{
    for (const bool screen : {false, true}) {
        TabWorld w;
        w.probeAnswers.insert("accessibility", "");
        if (screen)
            w.probeAnswers.insert("screenRecording", "");
        w.permissions.checkAllPermissions();
        w.state->autoCompleteState().setAutoCompleteEnabled(true);
        auto& tab = w.open();
        const QStringList shown = w.texts();
        EXPECT_EQ(shown.count("Granted"), screen ? 2 : 1) << screen;
        EXPECT_EQ(shown.count("Required"), 1) << screen; // input monitoring
        EXPECT_EQ(shownButton(&tab, "Grant Access") != nullptr, !screen);
        const QString noteStyle = w.child<QLabel>("permissionsNote")->palette().color(QPalette::WindowText).name();
        EXPECT_EQ(noteStyle, screen ? Theme::themeTextSecondary().name() : ScreenWidgets::orange().name());
        if (!screen) {
            // Granted meanwhile: the request re-probes and the row follows.
            w.probeAnswers.insert("screenRecording", "");
            shownButton(&tab, "Grant Access")->click();
            // The probe runs on a worker; the flag follows its answer.
            EXPECT_TRUE(TestSupport::waitFor([&] { return w.permissions.hasScreenRecordingPermission(); }));
            SettingsWorld::settleEvents();
            EXPECT_EQ(shownButton(&tab, "Grant Access"), nullptr);
        }
    }
}

TEST(AutoCompleteTab, PersonalizationSymbolTakesTheAccentColour)
{
    const auto hasColour = [](const QLabel* label, const QColor& colour) {
        const QImage image = label->pixmap().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8
                    && std::abs(c.blue() - colour.blue()) < 8)
                    return true;
            }
        return false;
    };
    struct Case {
        const char* stored; ///< nullptr: nothing stored
        QColor expected;
    };
    for (const Case& c : {Case{nullptr, QColor("#E53E3E")}, Case{"2F855A", QColor("#2F855A")}}) {
        TabWorld w;
        w.state->autoCompleteState().setAutoCompleteEnabled(true);
        if (c.stored)
            w.world.store().setString("accentColorHex", c.stored);
        w.open();
        auto* wand = w.child<QLabel>("symbol:wand.and.stars");
        ASSERT_TRUE(wand);
        EXPECT_TRUE(hasColour(wand, c.expected)) << (c.stored ? c.stored : "default");
        shownButton(w.tab.get(), "Open")->click();
        EXPECT_EQ(w.selections, QList<SettingsTab>({SettingsTab::personalization}));
    }
}

// ---- excluded apps and per-app instructions ------------------------------------------------------

TEST(AutoCompleteTabLogic, RunningAppCandidates)
{
    const QString own = "org.quorvel.Quorvel";
    const QList<RunningApp> running = {{"org.gnome.TextEditor", "Text Editor"}, {own, "Quorvel"},  {"", "No Id"},
                                       {"firefox", "firefox"},                 {"org.kde.kate", ""}, {"Org.Example.Caps", "alpha"},
                                       {"org.gnome.TextEditor", "Text Editor"}};
    struct Case {
        const char* name;
        QStringList leaveOut;
        Qt::CaseSensitivity sensitivity;
        QStringList expectedIds;
    };
    const Case cases[] = {
        {"nothing left out", {}, Qt::CaseSensitive, {"Org.Example.Caps", "firefox", "org.kde.kate", "org.gnome.TextEditor"}},
        {"listed apps", {"firefox", "org.example.caps"}, Qt::CaseSensitive, {"Org.Example.Caps", "org.kde.kate", "org.gnome.TextEditor"}},
        {"ids ignoring case", {"firefox", "org.example.caps"}, Qt::CaseInsensitive, {"org.kde.kate", "org.gnome.TextEditor"}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const auto& candidate : AutoCompleteTabLogic::candidates(running, c.leaveOut, own, c.sensitivity))
            ids << candidate.bundleId;
        EXPECT_EQ(ids, c.expectedIds) << c.name;
    }
    // A nameless app is named by its id.
    EXPECT_EQ(AutoCompleteTabLogic::candidates(running, {}, own).at(2).name, "org.kde.kate");
}

TEST(AutoCompleteTabLogic, DisplayNameFallsBackFromRunningToInstalledToTheId)
{
    const QList<RunningApp> running = {{"a.running", "Running"}, {"b.nameless", ""}};
    const auto installed = [](const QString& id) -> std::optional<QString> {
        if (id == "c.installed")
            return QString("Installed.app");
        return std::nullopt;
    };
    EXPECT_EQ(AutoCompleteTabLogic::displayName("a.running", running, installed), "Running");
    EXPECT_EQ(AutoCompleteTabLogic::displayName("b.nameless", running, installed), "b.nameless");
    EXPECT_EQ(AutoCompleteTabLogic::displayName("c.installed", running, installed), "Installed");
    EXPECT_EQ(AutoCompleteTabLogic::displayName("d.unknown", running, installed), "d.unknown");
    EXPECT_EQ(AutoCompleteTabLogic::displayName("A.RUNNING", running, installed), "A.RUNNING"); // exact match only
}

TEST(AutoCompleteTab, ExcludedAppsAreAddedFromTheMenuAndRemovedInOrder)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    w.world.store().setString("autoCompleteExcludedAppBundleIdsJSON", "not json");
    w.running = {{"org.b.Beta", "beta"}, {"org.a.Alpha", "Alpha"}, {"org.c.Gamma", "Gamma"}};
    auto& tab = w.open();
    EXPECT_TRUE(w.texts().contains(
        "Auto-complete runs in every app by default. Add apps here to silence suggestions inside them (e.g. password managers, terminals, games)."));
    EXPECT_EQ(w.menuItems("excludedAppsMenu"), QStringList({"Alpha", "beta", "Gamma"}));
    w.choose("excludedAppsMenu", "Gamma");
    EXPECT_EQ(w.state->autoCompleteState().autoCompleteExcludedAppBundleIds(), QStringList({"org.c.Gamma"}));
    w.choose("excludedAppsMenu", "Alpha");
    w.choose("excludedAppsMenu", "beta");
    EXPECT_EQ(w.state->autoCompleteState().autoCompleteExcludedAppBundleIds(), QStringList({"org.c.Gamma", "org.a.Alpha", "org.b.Beta"}));
    EXPECT_EQ(w.menuItems("excludedAppsMenu"), QStringList({"No other running apps to add"}));
    EXPECT_FALSE(w.child<QToolButton>("excludedAppsMenu")->menu()->actions().first()->isEnabled());
    // Rows in the order added; removing the middle one keeps the others' order.
    QWidget* row = w.child("excluded:org.a.Alpha");
    ASSERT_TRUE(row);
    row->findChild<QAbstractButton*>("Remove from exclusion list")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(w.state->autoCompleteState().autoCompleteExcludedAppBundleIds(), QStringList({"org.c.Gamma", "org.b.Beta"}));
    EXPECT_EQ(w.child("excluded:org.a.Alpha"), nullptr);
    EXPECT_TRUE(w.child("excluded:org.b.Beta"));
    Q_UNUSED(tab);
}

TEST(AutoCompleteTab, InstructionDraftsAreSavedTrimmedAndBlankRemovesThem)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    w.running = {{"org.gnome.Evolution", "Evolution"}, {"Org.Example.Caps", "Caps App"}};
    auto& tab = w.open();
    auto* editor = w.child<QPlainTextEdit>("appInstructionsDraft");
    // The five curated apps are listed from the start, marked as curated.
    EXPECT_TRUE(w.child("instructions:org.gnome.geary"));
    EXPECT_TRUE(w.texts().contains("Curated default"));
    EXPECT_FALSE(w.child("instructionsEditor")->isVisibleTo(&tab));

    // An app from the menu: nothing stored until the draft changes.
    w.choose("instructionsAppsMenu", "Evolution");
    EXPECT_EQ(tab.selectedAppInstructionsBundleId(), std::optional<QString>("org.gnome.Evolution"));
    EXPECT_TRUE(w.child("instructionsEditor")->isVisibleTo(&tab));
    EXPECT_FALSE(AutoCompleteAppProfile::customInstructions("org.gnome.Evolution", &w.world.store()));
    editor->setPlainText("  Be brief.\n");
    SettingsWorld::settleEvents();
    EXPECT_EQ(w.world.store().stringOr("autoCompleteAppInstructions.org.gnome.evolution", ""), "Be brief.");
    EXPECT_TRUE(w.child("instructions:org.gnome.evolution"));

    // Switching rows saves the draft first; coming back reloads the stored, trimmed text.
    editor->setPlainText("Be very brief.  ");
    tab.selectInstructionsApp("org.gnome.geary");
    EXPECT_EQ(AutoCompleteAppProfile::customInstructions("org.gnome.evolution", &w.world.store()), std::optional<QString>("Be very brief."));
    EXPECT_EQ(editor->toPlainText(), "");
    editor->setPlainText("Formal.");
    tab.selectInstructionsApp("org.gnome.evolution");
    EXPECT_EQ(editor->toPlainText(), "Be very brief.");

    // Blank text removes the instructions: a curated app keeps its row, any other app leaves
    // the list while its editor stays open.
    struct Case {
        const char* id;
        bool listedAfter;
    };
    for (const Case& c : {Case{"org.gnome.geary", true}, Case{"org.gnome.evolution", false}}) {
        tab.selectInstructionsApp(c.id);
        editor->setPlainText(" \n\t ");
        SettingsWorld::settleEvents();
        EXPECT_FALSE(AutoCompleteAppProfile::customInstructions(c.id, &w.world.store())) << c.id;
        EXPECT_EQ(w.child(QString("instructions:") + c.id) != nullptr, c.listedAfter) << c.id;
        EXPECT_TRUE(w.child("instructionsEditor")->isVisibleTo(&tab)) << c.id;
    }

    // An id with capitals: stored lowercased, shown as selected, and no longer offered.
    w.choose("instructionsAppsMenu", "Caps App");
    editor->setPlainText("Casual.");
    SettingsWorld::settleEvents();
    EXPECT_EQ(w.world.store().stringOr("autoCompleteAppInstructions.org.example.caps", ""), "Casual.");
    QWidget* row = w.child("instructions:org.example.caps");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->findChild<QLabel*>("symbol:checkmark.circle.fill"));
    EXPECT_FALSE(w.menuItems("instructionsAppsMenu").contains("Caps App"));
}

TEST(AutoCompleteTab, InstructionRowsAreSortedByNameIgnoringCase)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    w.world.store().setString("autoCompleteAppInstructions.z.app", "x");
    w.world.store().setString("autoCompleteAppInstructions.a.app", "x");
    w.running = {{"z.app", "apple"}, {"a.app", "Zebra"}};
    const auto name = [&](const QString& id) { return AutoCompleteTabLogic::displayName(id, w.running, {}); };
    const QStringList ids = AutoCompleteTabLogic::instructionList(w.world.store(), name);
    EXPECT_EQ(ids.indexOf("z.app"), 0);
    EXPECT_EQ(ids.indexOf("a.app"), ids.size() - 1);
}

// ---- long-term memory ----------------------------------------------------------------------------

TEST(AutoCompleteTab, MemoryCountLineAndForgetAllWrittenAtOnce)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    {
        auto& tab = w.open();
        EXPECT_EQ(w.child<QLabel>("memoryCount")->text(), "0 names, organizations, dates across 0 apps");
        EXPECT_FALSE(shownButton(&tab, "Forget all")->isEnabled());
    }
    UserEntityProfile& profile = UserEntityProfile::shared();
    profile.setBundles(bundlesOf({{"org.a", {"Ada"}}}));
    EXPECT_EQ(w.child<QLabel>("memoryCount")->text(), "1 names, organizations, dates across 1 apps");
    profile.setBundles(bundlesOf({{"org.a", {"Ada", "Bob"}}, {"org.b", {"Cy"}}}));
    profile.scheduleSave();
    profile.flush();
    auto& tab = *w.tab;
    EXPECT_EQ(w.child<QLabel>("memoryCount")->text(), "3 names, organizations, dates across 2 apps");
    ASSERT_TRUE(shownButton(&tab, "Forget all")->isEnabled());

    // Cancel leaves the memory alone.
    shownButton(&tab, "Forget all")->click();
    ASSERT_TRUE(tab.forgetAlert()->isVisible());
    button(tab.forgetAlert(), "Cancel")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(profile.totalRecordCount(), 3);

    // "Forget all": the file holds no names at once, before any delayed save could run.
    shownButton(&tab, "Forget all")->click();
    button(tab.forgetAlert(), "Forget all")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(profile.totalRecordCount(), 0);
    EXPECT_EQ(w.child<QLabel>("memoryCount")->text(), "0 names, organizations, dates across 0 apps");
    EXPECT_FALSE(shownButton(&tab, "Forget all")->isEnabled());
    QFile file(profile.storeURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object(), QJsonObject());
    // As after a quit right away: a new instance reads the emptied file.
    const QString path = profile.storeURL();
    EXPECT_EQ(UserEntityProfile(path, w.world.clock).totalRecordCount(), 0);
}

// ---- diagnostics ---------------------------------------------------------------------------------

TEST(AutoCompleteTabLogic, ReportLines)
{
    using K = AutoCompleteTabLogic::ReportLine::Kind;
    ContextCaptureService::DiagnosticReport r;
    r.appName = "self / no frontmost app";
    r.primaryScreenHeight = 1080.9;
    r.screenCount = 2;
    r.permissionsAX = true;
    auto lines = AutoCompleteTabLogic::reportLines(r);
    QStringList texts;
    for (const auto& l : lines)
        texts << l.text;
    EXPECT_EQ(lines.at(0).kind, K::divider);
    EXPECT_EQ(texts.at(2), "self / no frontmost app  ");
    EXPECT_EQ(texts.at(4), "Primary screen height: 1080px  \u2022  Screens: 2  \u2022  AX: \u2713  \u2022  Screen recording: \u2717");
    EXPECT_EQ(texts.at(5), "No focused AX element");
    EXPECT_EQ(texts.at(6), "Strategy results");
    EXPECT_EQ(texts.at(7), "getCursorPosition() returned nil \u2014 ghost text would NOT show");
    EXPECT_EQ(lines.at(7).kind, K::warning);
    EXPECT_EQ(lines.size(), 8);

    r.appName = "Code";
    r.bundleId = "code";
    r.isElectron = true;
    r.elementRect = QRectF(-1919.7, -20.2, -300.9, 40.6);
    r.strategies = {{"AX charBefore", QPointF(-10.9, 5.99), "ok"}, {"Screenshot finder", std::nullopt, "screen recording permission not granted"}};
    r.finalChosen = QPointF(12.7, -3.2);
    lines = AutoCompleteTabLogic::reportLines(r);
    texts.clear();
    for (const auto& l : lines)
        texts << l.text;
    EXPECT_EQ(texts.at(2), "Code  (code)   [Electron]");
    EXPECT_EQ(texts.at(6), "origin=(-1919, -20)  size=300\u00d740");
    EXPECT_EQ(texts.at(8), "AX charBefore \u2192 NS(-10, 5)");
    EXPECT_TRUE(lines.at(8).ok);
    EXPECT_EQ(lines.at(9).detail, "screen recording permission not granted");
    EXPECT_FALSE(lines.at(9).ok);
    EXPECT_EQ(texts.at(11), "NS(12, -3)   \u2014 this is where ghost text would render");
}

TEST(AutoCompleteTab, DiagnosisCountsDownOnTheClockAndCancelShowsNothing)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    int runs = 0; // asked on the main thread as the countdown ends
    w.ports->diagnoseCursorPosition = [&] {
        ++runs;
        return [] {
            ContextCaptureService::DiagnosticReport r;
            r.appName = "Text Editor";
            return r;
        };
    };
    auto& tab = w.open();
    ASSERT_TRUE(shownButton(&tab, "Start (5-second countdown)"));
    shownButton(&tab, "Start (5-second countdown)")->click();
    EXPECT_EQ(tab.diagnoseCountdown(), 5);
    EXPECT_EQ(w.child<QLabel>("countdown")->text(), "Switch to target app \u2014 5s");
    for (int left = 4; left >= 1; --left) {
        w.world.clock.advance(1s);
        EXPECT_EQ(tab.diagnoseCountdown(), left);
    }
    EXPECT_EQ(runs, 0);
    w.world.clock.advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(tab.diagnoseCountdown(), 0);
    ASSERT_TRUE(TestSupport::waitFor([&] { return tab.diagnosticReport().has_value(); }));
    EXPECT_FALSE(tab.isDiagnosing());
    SettingsWorld::settleEvents();
    EXPECT_TRUE(w.texts().contains("Text Editor  "));
    EXPECT_TRUE(shownButton(&tab, "Start (5-second countdown)"));

    // Start again: the old report goes at once; Cancel returns to Start with nothing shown.
    shownButton(&tab, "Start (5-second countdown)")->click();
    EXPECT_FALSE(tab.diagnosticReport());
    w.world.clock.advance(2s);
    SettingsWorld::settleEvents();
    shownButton(&tab, "Cancel")->click();
    EXPECT_EQ(tab.diagnoseCountdown(), 0);
    w.world.clock.advance(10s);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(tab.diagnosticReport());
    SettingsWorld::settleEvents();
    EXPECT_FALSE(w.texts().contains("Text Editor  "));
}

TEST(AutoCompleteTab, DiagnosisWithoutTheServicesSaysSo)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    auto& tab = w.open();
    EXPECT_EQ(shownButton(&tab, "Start (5-second countdown)"), nullptr);
    EXPECT_TRUE(w.texts().contains("Not available: the auto-complete services are not running."));
}

TEST(AutoCompleteTab, InspectorOutcomes)
{
    struct Case {
        const char* name;
        std::optional<Workspace::RunningApplication> front;
        const char* failure; ///< expected message, or "" for a written file
    };
    Workspace::RunningApplication self;
    self.processIdentifier = Workspace::currentProcessIdentifier();
    self.localizedName = "Quorvel";
    Workspace::RunningApplication other;
    other.processIdentifier = 999999; // no such process: the report says the element can't be read
    other.bundleIdentifier = "org.example.Other";
    other.localizedName = "Other App";
    const Case cases[] = {
        {"no app in front", std::nullopt, "No frontmost app"},
        {"this app in front", self,
         "Quorvel itself is focused. Click into the app you want to diagnose before pressing the button, then try again."},
        {"another app", other, ""},
    };
    for (const Case& c : cases) {
        TabWorld w;
        w.state->autoCompleteState().setAutoCompleteEnabled(true);
        w.world.workspace.front = c.front;
        const QString desktop = TestSupport::homeFolder() + "/Desktop";
        w.ports->dumpFocusedField = [&w, desktop] { return AXInspector::focusedFieldDump(w.world.workspace, "help@example.org", desktop); };
        auto& tab = w.open();
        shownButton(&tab, "Start (3-second countdown)")->click();
        EXPECT_EQ(tab.inspectorCountdown(), 3) << c.name;
        w.world.clock.advance(2s);
        EXPECT_FALSE(tab.inspectorResult()) << c.name;
        w.world.clock.advance(1s);
        ASSERT_TRUE(TestSupport::waitFor([&] { return tab.inspectorResult().has_value(); })) << c.name;
        SettingsWorld::settleEvents();
        if (*c.failure) {
            EXPECT_FALSE(tab.inspectorResult()->success) << c.name;
            EXPECT_EQ(w.child<QLabel>("inspectorFailure")->text(), c.failure) << c.name;
            continue;
        }
        ASSERT_TRUE(tab.inspectorResult()->success) << c.name;
        const QString path = tab.inspectorResult()->pathOrMessage;
        EXPECT_TRUE(path.startsWith(desktop + "/quorvel-ax-dump-Other-App-")) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains("**Could not retrieve.**")) << text.toStdString();
        EXPECT_EQ(w.child<QLabel>("inspectorWrote")->toolTip(), "Wrote " + QFileInfo(path).fileName());
        shownButton(&tab, "Show in File Manager")->click();
        EXPECT_EQ(w.revealed, QStringList({path}));
        // Start again: the result goes until the new run ends; Cancel shows nothing.
        shownButton(&tab, "Start (3-second countdown)")->click();
        EXPECT_FALSE(tab.inspectorResult());
        tab.cancelInspector();
        w.world.clock.advance(5s);
        EXPECT_FALSE(tab.inspectorResult());
    }
}

// Which app is in front is asked of the display (on X11 round trips, which another client holding
// the server holds) when the countdown ends: on the inspector's worker, so that the tab goes on
// saying it is reading while the display takes its time, and the report follows its answer.
TEST(AutoCompleteTab, TheInspectorAsksForTheAppInFrontOffTheMainThread)
{
    struct SlowDisplayWorkspace : FakeWorkspace {
        std::shared_future<void> answers;
        mutable std::atomic<int> asks{0};
        mutable std::atomic<bool> askedOnTheMainThread{false};
        std::optional<RunningApplication> frontmostApplication() const override
        {
            ++asks;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                askedOnTheMainThread = true;
            answers.wait_for(std::chrono::seconds(20)); // bounded: a wrong thread fails, not hangs
            return front;
        }
    };
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    auto answer = std::make_shared<std::promise<void>>();
    SlowDisplayWorkspace workspace;
    workspace.answers = answer->get_future().share();
    workspace.front = FakeWorkspace::app(999999, "org.example.Other"); // no such process
    workspace.front->localizedName = "Other App";
    const QString desktop = TestSupport::homeFolder() + "/Desktop";
    w.ports->dumpFocusedField = [&workspace, desktop] { return AXInspector::focusedFieldDump(workspace, "help@example.org", desktop); };
    auto& tab = w.open();
    tab.startInspector();
    w.world.clock.advance(3s);
    ASSERT_TRUE(TestSupport::waitFor([&] { return workspace.asks > 0; })) << "the app in front was not asked";
    EXPECT_FALSE(workspace.askedOnTheMainThread) << "the countdown's end asked the display on the main thread";
    SettingsWorld::settleEvents();
    EXPECT_TRUE(tab.isInspecting());
    EXPECT_TRUE(w.texts().contains("Reading the focused field..."));

    answer->set_value();
    ASSERT_TRUE(TestSupport::waitFor([&] { return tab.inspectorResult().has_value(); }));
    ASSERT_TRUE(tab.inspectorResult()->success) << tab.inspectorResult()->pathOrMessage.toStdString();
    EXPECT_TRUE(tab.inspectorResult()->pathOrMessage.startsWith(desktop + "/quorvel-ax-dump-Other-App-"));
    ASSERT_TRUE(WorkPool::instance()->waitForDone(30000));
}

// A diagnostic's job that gets no answer (the field's app is stuck) is given up at its deadline on
// the clock: the tab says it is reading until then, then why there is nothing to show, and an
// answer that comes after that changes nothing.
TEST(AutoCompleteTab, ADiagnosticWithNoAnswerByItsDeadlineSaysSo)
{
    for (const bool diagnosis : {true, false}) {
        SCOPED_TRACE(diagnosis ? "cursor diagnosis" : "inspector");
        TabWorld w;
        w.state->autoCompleteState().setAutoCompleteEnabled(true);
        // The job holds until the test lets it go, as a read of a stuck app holds.
        auto release = std::make_shared<std::promise<void>>();
        const std::shared_future<void> released = release->get_future().share();
        w.ports->diagnoseCursorPosition = [released] {
            return [released] {
                released.wait();
                ContextCaptureService::DiagnosticReport r;
                r.appName = "Late";
                return r;
            };
        };
        w.ports->dumpFocusedField = [released] {
            return [released]() -> std::expected<QString, QString> {
                released.wait();
                return QString("/late.md");
            };
        };
        auto& tab = w.open();
        const auto working = [&] { return diagnosis ? tab.isDiagnosing() : tab.isInspecting(); };
        diagnosis ? tab.startDiagnosis() : tab.startInspector();
        w.world.clock.advance(diagnosis ? 5s : 3s);
        SettingsWorld::settleEvents();
        EXPECT_TRUE(working());
        EXPECT_TRUE(w.texts().contains("Reading the focused field..."));
        w.world.clock.advance(AutoCompleteDiagnostics::deadline - 1s);
        SettingsWorld::settleEvents();
        EXPECT_TRUE(working());

        w.world.clock.advance(1s);
        SettingsWorld::settleEvents();
        EXPECT_FALSE(working());
        EXPECT_FALSE(w.texts().contains("Reading the focused field..."));
        const auto failure = [&]() -> QString {
            if (diagnosis)
                return tab.diagnosisFailure().value_or(QString());
            return tab.inspectorResult() && !tab.inspectorResult()->success ? tab.inspectorResult()->pathOrMessage : QString();
        };
        EXPECT_EQ(failure(), AutoCompleteDiagnostics::noAnswer());
        ASSERT_TRUE(w.child<QLabel>(diagnosis ? "diagnosisFailure" : "inspectorFailure"));
        EXPECT_EQ(w.child<QLabel>(diagnosis ? "diagnosisFailure" : "inspectorFailure")->text(), AutoCompleteDiagnostics::noAnswer());
        EXPECT_TRUE(shownButton(&tab, diagnosis ? "Start (5-second countdown)" : "Start (3-second countdown)"));

        // The job ends after all; what it posts back is dropped.
        release->set_value();
        ASSERT_TRUE(WorkPool::instance()->waitForDone(30000));
        SettingsWorld::settleEvents();
        EXPECT_EQ(failure(), AutoCompleteDiagnostics::noAnswer());
        EXPECT_FALSE(tab.diagnosticReport());
        EXPECT_FALSE(w.texts().contains("Wrote late.md"));
    }
}

TEST(AutoCompleteTab, ACountdownOutlivesItsTab)
{
    TabWorld w;
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    std::atomic<int> runs = 0; // the job, on a worker thread
    w.ports->dumpFocusedField = [&runs] {
        return [&runs]() -> std::expected<QString, QString> {
            ++runs;
            return std::unexpected(QString("No frontmost app"));
        };
    };
    w.open();
    shownButton(w.tab.get(), "Start (3-second countdown)")->click();
    w.tab.reset();
    w.world.clock.advance(3s);
    EXPECT_TRUE(TestSupport::waitFor([&] { return runs == 1; }));
}

// ---- the language-model row ----------------------------------------------------------------------

TEST(InlineLLMDownloadRow, SizesAndPercentages)
{
    struct Size {
        qint64 bytes;
        const char* text;
    };
    for (const Size& s : {Size{3'100'000'000, "3.1 GB"}, Size{999'999'999, "1000 MB"}, Size{1'000'000'000, "1.0 GB"}, Size{0, "0 MB"},
                          Size{340'000'000, "340 MB"}})
        EXPECT_EQ(InlineLLMDownloadRow::sizeText(s.bytes), s.text) << s.bytes;
    struct Pct {
        qint64 done, total;
        int percent;
    };
    for (const Pct& p : {Pct{0, 0, 0}, Pct{50, 0, 0}, Pct{50, 200, 25}, Pct{199, 200, 99}, Pct{200, 200, 100}})
        EXPECT_EQ(InlineLLMDownloadRow::percent(p.done, p.total), p.percent) << p.done << "/" << p.total;
}

TEST(InlineLLMDownloadRow, ListsTheVisibleLanguageModels)
{
    SettingsStore store;
    const auto listed = InlineLLMDownloadRow::listedModels(&store);
    ASSERT_FALSE(listed.isEmpty());
    for (const auto& m : listed) {
        EXPECT_EQ(m.category, ModelCategory::llm);
        EXPECT_FALSE(m.isHidden);
    }
    const auto e4b = *ModelDefinition::find("gemma-4-e4b-it-qat-4bit", &store);
    EXPECT_EQ(InlineLLMDownloadRow::optionText(e4b, true, true).left(2), "\u2713 ");
    EXPECT_EQ(InlineLLMDownloadRow::optionText(e4b, false, true).left(2), "\u21e3 ");
    EXPECT_EQ(InlineLLMDownloadRow::optionText(e4b, false, false), "\u25cb " + e4b.name + " (" + InlineLLMDownloadRow::sizeText(e4b.size) + ")");
}

TEST(InlineLLMDownloadRow, PartialDownloadIsTheDownloadersUnfinishedFiles)
{
    SettingsStore store;
    FakeClock clock;
    ModelManager models(store, clock);
    const QString gguf = "gemma-4-e2b-it-qat-4bit";
    const QString folder = models.modelFolder(gguf);
    const auto write = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    const auto partial = [&](const QString& id) { return InlineLLMDownloadRow::hasPartialDownload(models, id, &store); };
    EXPECT_FALSE(partial(gguf)) << "no folder";
    write(folder + "/gemma-4-E2B_q4_0-it.gguf");
    EXPECT_FALSE(partial(gguf)) << "whole files only";
    write(folder + "/gemma-4-E2B_q4_0-it.gguf.part");
    EXPECT_TRUE(partial(gguf));
    models.purgePartialDownload(gguf);
    EXPECT_FALSE(partial(gguf)) << "what the restart removes";
    EXPECT_FALSE(partial("no-such-model"));
}

TEST(InlineLLMDownloadRow, StateBlockLogAndLinks)
{
    TabWorld w;
    const QString id = "gemma-4-e2b-it-qat-4bit";
    w.state->modelSelection().setSelectedLLMModel(id);
    std::optional<SettingsTab> selected;
    InlineLLMDownloadRow row(*w.state, w.world.store(), w.models(), [&](SettingsTab t) { selected = t; });
    const auto shown = [&] { return labelTexts(&row); };
    const auto name = ModelDefinition::find(id, &w.world.store())->name;

    // Missing: the note, the Download button; no log yet.
    EXPECT_TRUE(shown().contains("Not downloaded yet. Autocomplete will be unavailable until this finishes."));
    ASSERT_TRUE(row.findChild<QAbstractButton*>("llmDownload"));
    EXPECT_EQ(row.findChild<QAbstractButton*>("downloadLogDisclosure"), nullptr);
    // 25 lines logged: the newest 20 are kept.
    for (int i = 0; i < 25; ++i)
        w.models().appendDownloadLog(id, ModelManager::DownloadLogEntry::Level::info, QString("line %1").arg(i));
    SettingsWorld::settleEvents();
    auto* log = row.findChild<QAbstractButton*>("downloadLogDisclosure");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->text(), "Download log (20 entries)");
    EXPECT_FALSE(shown().contains("line 5")) << "collapsed at first";
    log->click();
    EXPECT_TRUE(row.logExpanded());
    EXPECT_FALSE(shown().contains("line 4"));
    EXPECT_TRUE(shown().contains("line 5"));

    // Downloaded and downloading at once: the check mark, and the downloading view below it.
    w.state->modelSelection().setDownloadedModels({id});
    row.findChild<QAbstractButton*>("llmDownload")->click();
    SettingsWorld::settleEvents();
    ASSERT_TRUE(w.models().activeDownloads().contains(id));
    auto* picker = row.findChild<QComboBox*>("selectedLLMModel");
    EXPECT_TRUE(picker->currentText().startsWith("\u2713 ")) << picker->currentText().toStdString();
    EXPECT_TRUE(row.findChild<QLabel*>("symbol:checkmark.circle.fill"));
    EXPECT_TRUE(shownButton(&row, "Restart"));
    EXPECT_TRUE(shown().contains("0%"));
    shownButton(&row, "Cancel")->click();
    SettingsWorld::settleEvents();
    EXPECT_FALSE(w.models().activeDownloads().contains(id));

    // Downloaded with a leftover ".part": the note and "Restart Download"; without it nothing.
    const QString part = w.models().modelFolder(id) + "/gemma-4-E2B_q4_0-it.gguf.part";
    QDir().mkpath(QFileInfo(part).absolutePath());
    QFile(part).open(QIODevice::WriteOnly);
    emit w.state->modelSelection().downloadedModelsChanged();
    SettingsWorld::settleEvents();
    EXPECT_TRUE(shown().contains("A partial download was detected from a previous attempt. Restart to clean it up."));
    ASSERT_TRUE(shownButton(&row, "Restart Download"));
    QFile::remove(part);
    emit w.state->modelSelection().downloadedModelsChanged();
    SettingsWorld::settleEvents();
    EXPECT_EQ(shownButton(&row, "Restart Download"), nullptr);
    EXPECT_FALSE(shown().contains("A partial download was detected from a previous attempt. Restart to clean it up."));

    // The picker writes the selection only; "Manage…" moves to Models and leaves it.
    const int other = picker->findData("gemma-4-e4b-it-qat-4bit");
    picker->setCurrentIndex(other);
    emit picker->activated(other);
    EXPECT_EQ(w.state->modelSelection().selectedLLMModel(), "gemma-4-e4b-it-qat-4bit");
    EXPECT_FALSE(w.models().activeDownloads().contains("gemma-4-e4b-it-qat-4bit"));
    row.findChild<QAbstractButton*>("Manage all downloaded models")->click();
    EXPECT_EQ(selected, std::optional(SettingsTab::models));
    EXPECT_EQ(w.state->modelSelection().selectedLLMModel(), "gemma-4-e4b-it-qat-4bit");

    // A selection that names no listed model.
    w.state->modelSelection().setSelectedLLMModel("whisper-small-mlx");
    SettingsWorld::settleEvents();
    EXPECT_TRUE(shown().contains("No LLM model selected"));
    EXPECT_EQ(picker->currentIndex(), -1);
    Q_UNUSED(name);
}

// ---- kept across a restart -----------------------------------------------------------------------

TEST(AutoCompleteTab, ChoicesSurviveRebuildingTheSharedInstances)
{
    const QString settingsPath = AppPaths::configFolder() + "/settings.json";
    {
        // The world's services keep the in-memory store they were made with; the state and
        // the tab use the file.
        std::unique_ptr<SettingsStore> first;
        TabWorld w;
        first = std::move(w.world.settings);
        w.world.settings = std::make_unique<SettingsStore>(settingsPath);
        w.state = &w.world.make();
        w.running = {{"org.a.Alpha", "Alpha"}};
        w.state->autoCompleteState().setAutoCompleteEnabledConfirmed(true);
        auto& tab = w.open();
        w.click("autoCompleteEnabled");
        auto* length = w.child<QComboBox>("autoCompleteMaxWords");
        length->setCurrentIndex(0);
        emit length->activated(0);
        w.child<QSlider>("suggestionDelay")->setValue(10);
        w.click("autoCompleteMultiLine");
        w.choose("excludedAppsMenu", "Alpha");
        w.choose("instructionsAppsMenu", "Alpha");
        w.child<QPlainTextEdit>("appInstructionsDraft")->setPlainText("Short.");
        UserEntityProfile::shared().setBundles(bundlesOf({{"org.a", {"Ada"}}}));
        UserEntityProfile::shared().scheduleSave();
        UserEntityProfile::shared().flush();
        shownButton(&tab, "Forget all")->click();
        button(tab.forgetAlert(), "Forget all")->click();
        SettingsWorld::settleEvents();
        w.tab.reset();
    }
    SharedRegistry::reset();
    SettingsStore store(settingsPath);
    EXPECT_TRUE(store.boolOr("autoCompleteEnabled", false));
    EXPECT_EQ(store.intOr("autoCompleteMaxWords", 0), 2);
    EXPECT_DOUBLE_EQ(store.doubleOr("autoCompleteDelay", 0), 0.6);
    EXPECT_TRUE(store.boolOr("autoCompleteMultiLine", false));
    EXPECT_EQ(store.stringOr("autoCompleteExcludedAppBundleIdsJSON", ""), "[\"org.a.Alpha\"]");
    EXPECT_EQ(AutoCompleteAppProfile::customInstructions("org.a.Alpha", &store), std::optional<QString>("Short."));
    EXPECT_EQ(UserEntityProfile::shared().totalRecordCount(), 0);
}
