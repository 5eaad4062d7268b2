#pragma once
// A stream of generated text pieces. The producer (a generation task) never waits for the
// consumer: pieces buffer without limit. The stream terminates once, for whichever comes
// first: the producer finished (normally or with an error), the consumer cancelled, or the
// consumer dropped its handle. On termination the termination handler runs (it cancels the
// task and lowers the model's count of open generations).
//
// Consumers either pull (`next`, blocking, for worker threads) or subscribe with a receiver
// QObject whose thread gets every piece and the end (for the main thread).

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class LlamaStreamState : public std::enable_shared_from_this<LlamaStreamState> {
public:
    struct End {
        enum class Reason { finished, failed, cancelled };
        Reason reason = Reason::finished;
        QString error;      ///< user-facing description when failed
        int errorKind = -1; ///< LlamaModel::LlamaError::Kind when failed
        int32_t errorCode = 0;
        QString errorPath;
    };

    explicit LlamaStreamState(std::function<void()> onTermination);

    // producer side
    void yield(const QString& piece);
    void finish();
    void finish(End end);
    std::stop_token stopToken() const { return m_stop.get_token(); }

    // consumer side
    void cancel();
    std::optional<QString> next(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    bool isTerminated() const;
    bool isExhausted() const;
    std::optional<End> end() const;
    void subscribe(QObject* receiver, std::function<void(const QString&)> onPiece,
                   std::function<void(const End&)> onEnd);

private:
    void terminate();
    void deliver(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<QString> m_buffer;
    bool m_terminating = false; ///< set first: nothing more is taken in; the end shows once m_terminated is set
    bool m_terminated = false;
    bool m_cancelled = false;
    std::optional<End> m_end;
    std::function<void()> m_onTermination;
    std::stop_source m_stop;
    QPointer<QObject> m_receiver;
    bool m_subscribed = false;
    std::function<void(const QString&)> m_onPiece;
    std::function<void(const End&)> m_onEnd;
    bool m_deliveryPending = false;
    bool m_endDelivered = false;
};

/// The consumer's handle. Dropping it terminates the stream (cancelling its run).
class LlamaStream {
public:
    LlamaStream() = default;
    explicit LlamaStream(std::shared_ptr<LlamaStreamState> state) : m_state(std::move(state)) {}
    LlamaStream(LlamaStream&&) = default;
    LlamaStream& operator=(LlamaStream&& other)
    {
        if (this != &other) {
            if (m_state)
                m_state->cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~LlamaStream()
    {
        if (m_state)
            m_state->cancel();
    }

    /// The next piece, waiting for it; empty once the stream has ended (see `end`).
    std::optional<QString> next(std::optional<std::chrono::milliseconds> timeout = std::nullopt)
    {
        return m_state ? m_state->next(timeout) : std::nullopt;
    }
    /// Reads every piece until the end and returns them joined.
    QString collect()
    {
        QString text;
        while (auto piece = next())
            text += *piece;
        return text;
    }
    void cancel()
    {
        if (m_state)
            m_state->cancel();
    }
    bool isTerminated() const { return !m_state || m_state->isTerminated(); }
    /// How the stream ended; empty while it is open.
    std::optional<LlamaStreamState::End> end() const { return m_state ? m_state->end() : std::nullopt; }
    void subscribe(QObject* receiver, std::function<void(const QString&)> onPiece,
                   std::function<void(const LlamaStreamState::End&)> onEnd)
    {
        if (m_state)
            m_state->subscribe(receiver, std::move(onPiece), std::move(onEnd));
    }

private:
    std::shared_ptr<LlamaStreamState> m_state;
};
