#include "State/VoiceLibrary.h"

#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/PrivateFile.h"
#include "Platform/StdoutLog.h"
#include "Speech/KokoroTTSEngine.h"
#include "Speech/Qwen3TTSEngine.h"
#include "Models/SettingsTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {
/// True when `path`'s folder is `root` or lies inside it (both resolved through links).
bool isInsideFolder(const QString& path, const QString& root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.fileName().isEmpty() || info.fileName() == QLatin1String("..")
        || info.fileName() == QLatin1String("."))
        return false;
    const QString parent = info.absoluteDir().canonicalPath();
    return !parent.isEmpty() && (parent == canonicalRoot || parent.startsWith(canonicalRoot + QLatin1Char('/')));
}
}

VoiceLibrary::VoiceLibrary(SettingsStore& settings, QString dataFolder, QObject* parent)
    : StateObject(settings, parent)
    , m_dataFolder(std::move(dataFolder))
{
    followSettings(settingsTable());
}

const QList<StateObject::SettingDefinition>& VoiceLibrary::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("selectedVoiceId", Settings::selectedVoiceId, &VoiceLibrary::selectedVoiceIdChanged),
    };
    return table;
}

void VoiceLibrary::setIsRecordingVoice(bool value) { assign(m_isRecordingVoice, value, &VoiceLibrary::isRecordingVoiceChanged); }
void VoiceLibrary::setIsProcessingVoice(bool value) { assign(m_isProcessingVoice, value, &VoiceLibrary::isProcessingVoiceChanged); }
void VoiceLibrary::setClonedVoices(const QList<ClonedVoice>& value)
{
    m_clonedVoices = value;
    emit clonedVoicesChanged();
}
void VoiceLibrary::setDesignedVoices(const QList<DesignedVoice>& value)
{
    m_designedVoices = value;
    emit designedVoicesChanged();
}
void VoiceLibrary::setSelectedVoice(const std::optional<VoiceOption>& voice)
{
    m_selectedVoice = voice;
    emit selectedVoiceChanged();
    if (voice)
        setSelectedVoiceId(voice->id());
}
QString VoiceLibrary::selectedVoiceId() const { return m_settings.value(Settings::selectedVoiceId); }
void VoiceLibrary::setSelectedVoiceId(const QString& value) { m_settings.set(Settings::selectedVoiceId, value); }

void VoiceLibrary::restoreSelectedVoice()
{
    const QString stored = selectedVoiceId();
    auto rest = [&](const QString& prefix) { return stored.mid(prefix.size()); };
    if (stored.startsWith(QLatin1String("kokoro:"))) {
        const QString voiceId = rest(QStringLiteral("kokoro:"));
        const auto info = KokoroTTSEngine::voiceInfo(voiceId);
        setSelectedVoice(VoiceOption::kokoro(voiceId, info ? info->name : voiceId));
    } else if (stored.startsWith(QLatin1String("qwen3:"))) {
        const QString voiceId = rest(QStringLiteral("qwen3:"));
        const auto info = Qwen3TTSEngine::voiceInfo(voiceId);
        setSelectedVoice(VoiceOption::qwen3(voiceId, info ? QStringLiteral("%1 (%2)").arg(info->name, info->language) : voiceId));
    } else if (stored.startsWith(QLatin1String("system:"))) {
        setSelectedVoice(VoiceOption::system(rest(QStringLiteral("system:")), QStringLiteral("System Voice")));
    } else if (stored.startsWith(QLatin1String("designed:"))) {
        const QUuid id(rest(QStringLiteral("designed:")));
        if (id.isNull())
            return;
        for (const auto& voice : std::as_const(m_designedVoices)) {
            if (voice.id == id) {
                setSelectedVoice(VoiceOption::designed(voice));
                return;
            }
        }
    } else if (stored.startsWith(QLatin1String("cloned:"))) {
        return; // cloned voices are not restored; the stored id stays
    } else {
        setSelectedVoice(VoiceOption::kokoro(QStringLiteral("af_heart"), QStringLiteral("Heart (US)")));
    }
}

QString VoiceLibrary::clonedVoicesFolder() const { return m_dataFolder + QStringLiteral("/Voices"); }
QString VoiceLibrary::designedVoicesFolder() const { return m_dataFolder + QStringLiteral("/DesignedVoices"); }

template <class T, class Apply>
void VoiceLibrary::loadVoiceFolder(const QString& folder, const QString& failureLine, Apply apply)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return;
    QDir dir(folder);
    if (!info.isDir() || !info.isReadable()) {
        std::fprintf(stdout, "%s\n", (failureLine + (info.isDir() ? QStringLiteral("The folder cannot be read.")
                                                                  : QStringLiteral("Not a folder: ") + folder))
                                         .toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QList<T> loaded;
    for (const QString& name : names) {
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto voice = T::decode(file.readAll());
        if (!voice)
            continue;
        loaded << *voice;
    }
    if (!loaded.isEmpty())
        apply(loaded);
}

void VoiceLibrary::loadClonedVoices()
{
    loadVoiceFolder<ClonedVoice>(clonedVoicesFolder(), QStringLiteral("Failed to load cloned voices: "),
                                 [this](const QList<ClonedVoice>& voices) { setClonedVoices(m_clonedVoices + voices); });
}

void VoiceLibrary::loadDesignedVoices()
{
    loadVoiceFolder<DesignedVoice>(designedVoicesFolder(), QStringLiteral("Failed to load designed voices: "),
                                   [this](const QList<DesignedVoice>& voices) { setDesignedVoices(m_designedVoices + voices); });
}

void VoiceLibrary::deleteClonedVoice(const ClonedVoice& voice)
{
    QList<ClonedVoice> remaining = m_clonedVoices;
    remaining.removeIf([&](const ClonedVoice& v) { return v.id == voice.id; });
    setClonedVoices(remaining);

    const QString folder = clonedVoicesFolder();
    QFile::remove(folder + QLatin1Char('/') + JsonCodec::uuidText(voice.id) + QStringLiteral(".json"));
    // The paths come from a file on disk: only files inside the app's voice folders are removed.
    for (const auto& path : {voice.referenceAudioPath, voice.embeddingPath}) {
        if (!path || path->isEmpty())
            continue;
        if (isInsideFolder(*path, folder) || isInsideFolder(*path, designedVoicesFolder()))
            QFile::remove(*path);
        else
            StdoutLog::line(QStringLiteral("AppState"),
                            QStringLiteral("Not deleting a voice file outside the voices folders (%1 characters of path)")
                                .arg(path->size()));
    }
}

std::expected<void, QString> VoiceLibrary::saveDesignedVoice(const DesignedVoice& voice)
{
    const QString folder = designedVoicesFolder();
    if (const auto made = AppPaths::ensureFolder(folder); !made) {
        StdoutLog::line(QStringLiteral("AppState"), QStringLiteral("Could not make the designed voices folder: ") + made.error());
        return std::unexpected(made.error());
    }
    const auto written = PrivateFile::write(folder + QLatin1Char('/') + JsonCodec::uuidText(voice.id) + QStringLiteral(".json"), voice.encode());
    if (!written)
        StdoutLog::line(QStringLiteral("AppState"), QStringLiteral("Could not save a designed voice: ") + written.error());
    return written;
}

std::expected<void, QString> VoiceLibrary::updateDesignedVoice(const DesignedVoice& voice)
{
    for (qsizetype i = 0; i < m_designedVoices.size(); ++i) {
        if (m_designedVoices.at(i).id != voice.id)
            continue;
        // The file first: the list shows what is on disk.
        if (auto saved = saveDesignedVoice(voice); !saved)
            return saved;
        QList<DesignedVoice> updated = m_designedVoices;
        updated[i] = voice;
        setDesignedVoices(updated);
        // The selected voice reads with the new description from now on.
        if (m_selectedVoice && m_selectedVoice->designedVoice() && m_selectedVoice->designedVoice()->id == voice.id)
            setSelectedVoice(VoiceOption::designed(voice));
        return {};
    }
    return {};
}

std::expected<void, QString> VoiceLibrary::deleteDesignedVoice(const DesignedVoice& voice)
{
    const QString path = designedVoicesFolder() + QLatin1Char('/') + JsonCodec::uuidText(voice.id) + QStringLiteral(".json");
    QFile file(path);
    if (QFileInfo::exists(path) && !file.remove()) {
        StdoutLog::line(QStringLiteral("AppState"), QStringLiteral("Could not remove a designed voice: ") + file.errorString());
        return std::unexpected(QStringLiteral("Its file could not be removed: %1").arg(file.errorString()));
    }
    QList<DesignedVoice> remaining = m_designedVoices;
    remaining.removeIf([&](const DesignedVoice& v) { return v.id == voice.id; });
    setDesignedVoices(remaining);
    // A removed voice no longer reads: nothing is selected instead.
    if (m_selectedVoice && m_selectedVoice->designedVoice() && m_selectedVoice->designedVoice()->id == voice.id)
        setSelectedVoice(std::nullopt);
    return {};
}

#include "moc_VoiceLibrary.cpp"
