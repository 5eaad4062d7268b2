#include "State/AppWiringServer.h"

#include "State/AppState.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/StrictJson.h"
#include "Platform/AppInstanceService.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Server/AgentActions.h"
#include "Server/ExtensionsManager.h"
#include "Server/WebSocketServer.h"

#include <QJsonValue>
#include <QPointer>

namespace {

// Reading aloud and meeting recording as the app state and the meeting pipeline do them.
class AppServerCommands : public ServerCommands {
public:
    explicit AppServerCommands(AppState& state) : m_state(state) {}

    static constexpr std::chrono::seconds startLimit{30};

    void readAloud(const QString& text, const std::optional<QString>& voiceId, SpeakDone done) override
    {
        std::optional<VoiceOption> voice;
        if (voiceId) {
            voice = voiceFor(*voiceId);
            if (!voice) {
                done(SpeakFailure{SpeakRefusal::failed, QStringLiteral("Unknown voice: ") + *voiceId});
                return;
            }
        }
        // A voice the caller named must be there; the chosen voice falls back to the system voice.
        if (voice && !m_state.isVoiceModelAvailable(voice)) {
            done(SpeakFailure{SpeakRefusal::voiceModelMissing, {}});
            return;
        }
        // Answered when speaking starts, when reading fails, or after a time limit.
        struct Waiter {
            SpeakDone done;
            QMetaObject::Connection reading, error;
            Clock::TimerId timer = 0;
        };
        auto waiter = std::make_shared<Waiter>();
        waiter->done = std::move(done);
        auto finish = [waiter](std::optional<SpeakFailure> outcome) {
            if (!waiter->done)
                return;
            QObject::disconnect(waiter->reading);
            QObject::disconnect(waiter->error);
            Clock::shared().cancel(waiter->timer);
            auto done = std::move(waiter->done);
            waiter->done = nullptr;
            done(outcome);
        };
        AppState* state = &m_state;
        waiter->reading = QObject::connect(&state->readAloudStatus(), &ReadAloudStatus::isReadingChanged, state, [state, finish] {
            if (state->readAloudStatus().isReading())
                finish(std::nullopt);
        });
        waiter->error = QObject::connect(&state->readAloudStatus(), &ReadAloudStatus::readAloudErrorChanged, state, [state, finish] {
            if (state->readAloudStatus().readAloudError())
                finish(SpeakFailure{SpeakRefusal::failed, state->readAloudStatus().readAloudError()->description()});
        });
        waiter->timer = Clock::shared().singleShot(startLimit, [finish] {
            finish(SpeakFailure{SpeakRefusal::failed, QStringLiteral("Reading aloud did not start.")});
        });
        m_state.readAloud(text, voice, true);
        if (ReadAloudEngine* engine = m_state.readAloudEngine(); !engine || !engine->unavailableReason().isEmpty())
            finish(SpeakFailure{SpeakRefusal::failed, QStringLiteral("Reading aloud is not available: ")
                                                          + (engine ? engine->unavailableReason() : QString())});
    }

    std::expected<void, MeetingProcessor::Failure> startMeeting() override { return MeetingProcessor::shared().startMeeting(); }
    std::expected<QString, MeetingProcessor::Failure> stopMeeting() override
    {
        auto stopped = MeetingProcessor::shared().stopMeeting();
        if (!stopped)
            return std::unexpected(stopped.error());
        return StrictJson::uuidText(stopped->id);
    }
    bool isMeetingRecording() const override { return MeetingProcessor::shared().recorder().isRecording(); }

private:
    // A voice named by its stored id ("kokoro:af_heart", "cloned:<UUID>", ...).
    std::optional<VoiceOption> voiceFor(const QString& id) const
    {
        if (m_state.voiceLibrary().selectedVoice() && m_state.voiceLibrary().selectedVoice()->id() == id)
            return m_state.voiceLibrary().selectedVoice();
        for (const ClonedVoice& v : m_state.voiceLibrary().clonedVoices())
            if (VoiceOption::cloned(v).id() == id)
                return VoiceOption::cloned(v);
        for (const DesignedVoice& v : m_state.voiceLibrary().designedVoices())
            if (VoiceOption::designed(v).id() == id)
                return VoiceOption::designed(v);
        const qsizetype colon = id.indexOf(QLatin1Char(':'));
        const QString kind = id.left(colon), key = id.mid(colon + 1);
        if (colon <= 0 || key.isEmpty())
            return std::nullopt;
        if (kind == QLatin1String("system"))
            return VoiceOption::system(key, key);
        if (kind == QLatin1String("kokoro"))
            return VoiceOption::kokoro(key, key);
        if (kind == QLatin1String("qwen3"))
            return VoiceOption::qwen3(key, key);
        if (kind == QLatin1String("supertonic3"))
            return VoiceOption::supertonic3(key, key);
        return std::nullopt;
    }

    AppState& m_state;
};

struct ServerWiring {
    explicit ServerWiring(AppState& state) : commands(state), actions(commands), server(commands, collaborators()) {}
    static WebSocketServer::Dependencies collaborators()
    {
        WebSocketServer::Dependencies c;
        c.installedExtensions = [] { return ExtensionsManager::shared().installedIds(); };
        return c;
    }
    AppServerCommands commands;
    AgentActions actions;
    WebSocketServer server;
};

// Kept in the shared registry, so it goes with the other shared instances.
struct ServerWiringHolder {
    std::unique_ptr<ServerWiring> wiring;
};

ServerWiring* wiring() { return SharedRegistry::get<ServerWiringHolder>().wiring.get(); }

} // namespace

void wireServer(AppState& state, AppInstanceService& service)
{
    ServerWiringHolder& holder = SharedRegistry::get<ServerWiringHolder>();
    if (!holder.wiring) {
        WebSocketServer::raiseOpenFileLimit();
        holder.wiring = std::make_unique<ServerWiring>(state);
    }
    holder.wiring->actions.serve(service);
    holder.wiring->server.start();
}

AgentActions* serverActions() { return wiring() ? &wiring()->actions : nullptr; }
WebSocketServer* webSocketServer() { return wiring() ? &wiring()->server : nullptr; }
