// A settings file written before the keys were declared in tables (tests/fixtures/settings) reads
// through the declarations with every key and value it holds, and is written back unchanged.

#include "App/SettingsTable.h"
#include "Assistant/SettingsTable.h"
#include "AutoComplete/SettingsTable.h"
#include "Base/SettingsTable.h"
#include "Dictation/SettingsTable.h"
#include "Meetings/SettingsTable.h"
#include "Models/SettingsTable.h"
#include "Platform/JsonCodec.h"
#include "Platform/SettingsStore.h"
#include "Server/SettingsTable.h"
#include "Speech/SettingsTable.h"
#include "State/SettingsTable.h"
#include "Store/SettingsTable.h"
#include "System/SettingsTable.h"
#include "TextProcessing/SettingsTable.h"
#include "UI/Kit/SettingsTable.h"

#include "AppStateFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
/// One key of the fixture: the declaration code reads it through, and the value it must give.
struct Row {
    QString key;
    std::function<QVariant(const SettingsStore&)> read;
    QVariant expected;
};
template <class T>
Row row(const Setting<T>& setting, const T& expected)
{
    return {setting.key, [setting](const SettingsStore& s) { return QVariant::fromValue(s.value(setting)); }, QVariant::fromValue(expected)};
}

QJsonObject valuesOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("values")).toObject();
}

QString copyOfFixture()
{
    const QString path = TestSupport::homeFolder() + QStringLiteral("/settings.json");
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(TestSupport::fixture(QStringLiteral("settings/settings-before-tables.json")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}
}

TEST(SettingsFile, AFileOfTheEarlierFormatReadsThroughTheDeclarationsUnchanged)
{
    const QString path = copyOfFixture();
    const QJsonObject before = valuesOf(path);
    SettingsStore store(path);

    const QList<Row> rows = {
        row(Settings::accentColorHex, QString("3182CE")),
        row(Settings::appearanceMode, QString("light")),
        row(Settings::iCloudSyncEnabled, false),
        row(Settings::selectedSTTModel, QString("whisper-small-mlx")),
        row(Settings::selectedTTSModel, QString("qwen3-tts-base")),
        row(Settings::selectedVoiceId, QString("qwen3:ryan")),
        row(Settings::selectedLLMModel, QString("gemma-4-e2b-it-qat-4bit")),
        row(Settings::autoCompleteEnabled, true),
        row(Settings::modelRepositoryOverrides,
            QJsonObject{{"kokoro-mlx", QJsonObject{{"repository", "mirror/kokoro"}, {"files", QJsonArray{"a.onnx"}}}}}),
        row(Settings::selectedLanguage, QString("de")),
        row(Settings::autoPunctuation, false),
        row(Settings::removeFillerWords, false),
        row(Settings::writeNumbersAsDigits, false),
        row(Settings::userName, QString("Ada")),
        row(Settings::globalUserContext, QString("I write release notes.")),
        row(Settings::recentDictationSamples, QString("[\"first sample text here\"]")),
        row(Settings::categoryProcessingSettings, QByteArray(R"({"Developer":{"isEnabled":true}})")),
        row(Settings::speechRate, 1.25),
        row(Settings::dictationKeyCode, qint64(61)),
        row(Settings::dictationModifiers, qint64(524288)),
        row(Settings::dictationTriggerStyle, QString("doubleTap")),
        row(Settings::agentModeEnabled, false),
        row(Settings::preferredMicDevice, QString("alsa_input.usb-mic")),
        row(Settings::dictationMode, QString("agent")),
        row(Settings::aiEnhancementMode, QString("concise")),
        row(Settings::compactOverlay, true),
        row(Settings::meetingMonitoringEnabled, false),
        row(Settings::meetingAppActions, QJsonObject{{"zoom", "record"}}),
        row(Settings::autoCompleteDelay, 0.35),
        row(Settings::autoCompleteMaxWords, 6),
        row(Settings::autoCompleteAppMode(QStringLiteral("org.gnome.TextEditor")), QString("mirrorWindow")),
        row(Settings::workJournalExcludedApps, QStringList{"org.keepassxc.KeePassXC", "firefox"}),
        row(Settings::agentEnableShellCommands, false),
        row(Settings::selectionAssistantKeyCode, qint64(49)),
        row(Settings::selectionAssistantModifiers, qint64(393216)),
        row(Settings::webSocketPort, qint64(52900)),
        row(Settings::extensionLastUpdateCheck, JsonCodec::dateFromReference(790000000.5)),
        row(Settings::hasSeenVSCodeAxOnboarding, true),
        row(Settings::hasShownAgentOnboarding, true),
        row(Settings::hasCompletedOnboarding, true),
        row(Settings::transcriptionTags, QStringList{"work", "ideas"}),
        row(Settings::recordingRetentionDays, qint64(14)),
        row(Settings::webhookTrigger, QString("tagged")),
        row(Settings::lastUpdateCheck, JsonCodec::dateFromReference(789000000)),
        row(Settings::primaryUseCases, QStringList{"email", "code"}),
    };
    // Every key of the file has its declaration here, so none is left unread.
    QStringList declared;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key.toStdString());
        declared << r.key;
        EXPECT_TRUE(before.contains(r.key));
        EXPECT_EQ(r.read(store), r.expected);
    }
    QStringList inFile = before.keys();
    declared.sort();
    inFile.sort();
    EXPECT_EQ(declared, inFile);

    // Written back whole, the file holds the same keys with the same types and values.
    ASSERT_TRUE(store.save());
    EXPECT_EQ(valuesOf(path), before);
}

TEST(SettingsFile, TheAppStateShowsTheFileItStarts)
{
    AppStateWorld world;
    SettingsStore& store = world.store();
    SettingsStore loaded(copyOfFixture());
    for (const QString& key : loaded.keys()) {
        // The world's store is in memory: carry the file's values over as they are.
        switch (*loaded.typeOf(key)) {
        case SettingsStore::Type::Bool: store.setBool(key, *loaded.boolValue(key)); break;
        case SettingsStore::Type::Int: store.setInt(key, *loaded.intValue(key)); break;
        case SettingsStore::Type::Double: store.setDouble(key, *loaded.doubleValue(key)); break;
        case SettingsStore::Type::String: store.setString(key, *loaded.stringValue(key)); break;
        case SettingsStore::Type::Date: store.setDate(key, *loaded.dateValue(key)); break;
        case SettingsStore::Type::Data: store.setData(key, *loaded.dataValue(key)); break;
        case SettingsStore::Type::StringList: store.setStringList(key, *loaded.stringListValue(key)); break;
        case SettingsStore::Type::Dictionary: store.setDictionary(key, *loaded.dictionaryValue(key)); break;
        }
    }
    AppState& s = world.make();
    EXPECT_EQ(s.dictationSettings().selectedLanguage(), QString("de"));
    EXPECT_FALSE(s.dictationSettings().autoPunctuation());
    EXPECT_EQ(s.readAloudStatus().speechRate(), 1.25);
    EXPECT_TRUE(s.dictationSettings().compactOverlay());
    EXPECT_EQ(s.dictationSettings().dictationModeRaw(), QString("agent"));
    EXPECT_EQ(s.dictationSettings().aiEnhancementMode(), AIEnhancementMode::concise);
    EXPECT_TRUE(s.autoCompleteState().autoCompleteEnabled());
    EXPECT_EQ(s.autoCompleteState().autoCompleteDelay(), 0.35);
    EXPECT_EQ(s.autoCompleteState().autoCompleteMaxWords(), 6);
    EXPECT_EQ(s.modelSelection().selectedSTTModel(), QString("whisper-small-mlx"));
    EXPECT_TRUE(s.notices().hasSeenVSCodeAxOnboarding());
}
