#include "Models/LlamaStream.h"

#include <QMetaObject>

LlamaStreamState::LlamaStreamState(std::function<void()> onTermination)
    : m_onTermination(std::move(onTermination))
{
}

void LlamaStreamState::yield(const QString& piece)
{
    std::unique_lock lock(m_mutex);
    if (m_terminating)
        return;
    m_buffer.push_back(piece);
    m_cv.notify_all();
    deliver(lock);
}

void LlamaStreamState::finish()
{
    finish(End{});
}

void LlamaStreamState::finish(End end)
{
    std::unique_lock lock(m_mutex);
    if (m_terminating)
        return;
    m_end = std::move(end);
    lock.unlock();
    terminate();
}

void LlamaStreamState::cancel()
{
    std::unique_lock lock(m_mutex);
    if (m_terminating)
        return;
    End end;
    end.reason = End::Reason::cancelled;
    m_end = end;
    m_cancelled = true;
    m_buffer.clear();
    lock.unlock();
    terminate();
}

void LlamaStreamState::terminate()
{
    std::function<void()> handler;
    {
        std::unique_lock lock(m_mutex);
        if (m_terminating)
            return;
        m_terminating = true;
        handler = std::move(m_onTermination);
        m_onTermination = nullptr;
    }
    // The handler runs before anyone can see the end, so a consumer that saw it also sees what
    // the handler did (the model no longer counts this run as generating).
    if (handler)
        handler();
    {
        std::unique_lock lock(m_mutex);
        m_terminated = true;
        m_cv.notify_all();
        deliver(lock);
    }
    m_stop.request_stop();
}

std::optional<QString> LlamaStreamState::next(std::optional<std::chrono::milliseconds> timeout)
{
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return !m_buffer.empty() || m_terminated; };
    if (timeout) {
        if (!m_cv.wait_for(lock, *timeout, ready))
            return std::nullopt;
    } else {
        m_cv.wait(lock, ready);
    }
    if (m_buffer.empty())
        return std::nullopt;
    QString piece = std::move(m_buffer.front());
    m_buffer.pop_front();
    return piece;
}

bool LlamaStreamState::isTerminated() const
{
    std::lock_guard lock(m_mutex);
    return m_terminated;
}

bool LlamaStreamState::isExhausted() const
{
    std::lock_guard lock(m_mutex);
    return m_terminated && m_buffer.empty();
}

std::optional<LlamaStreamState::End> LlamaStreamState::end() const
{
    std::lock_guard lock(m_mutex);
    return m_terminated ? m_end : std::nullopt;
}

void LlamaStreamState::subscribe(QObject* receiver, std::function<void(const QString&)> onPiece,
                                 std::function<void(const End&)> onEnd)
{
    std::unique_lock lock(m_mutex);
    m_receiver = receiver;
    m_onPiece = std::move(onPiece);
    m_onEnd = std::move(onEnd);
    m_subscribed = true;
    deliver(lock);
}

// Called with the lock held: posts one drain to the receiver's thread unless one is pending.
void LlamaStreamState::deliver(std::unique_lock<std::mutex>&)
{
    if (!m_subscribed || m_deliveryPending || !m_receiver)
        return;
    m_deliveryPending = true;
    std::weak_ptr<LlamaStreamState> weak = weak_from_this();
    QMetaObject::invokeMethod(
        m_receiver.data(),
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            std::deque<QString> pieces;
            std::optional<End> end;
            std::function<void(const QString&)> onPiece;
            std::function<void(const End&)> onEnd;
            {
                std::lock_guard lock(self->m_mutex);
                self->m_deliveryPending = false;
                pieces.swap(self->m_buffer);
                onPiece = self->m_onPiece;
                if (self->m_terminated && !self->m_endDelivered) {
                    self->m_endDelivered = true;
                    end = self->m_end;
                    onEnd = self->m_onEnd;
                }
            }
            for (const auto& piece : pieces)
                if (onPiece)
                    onPiece(piece);
            if (end && onEnd)
                onEnd(*end);
        },
        Qt::QueuedConnection);
}
