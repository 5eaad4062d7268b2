#include "Platform/AudioSources.h"

#include "Platform/PulseConnection.h"

namespace AudioSources {
QString description(Error error)
{
    switch (error) {
    case Error::serverUnavailable: return QStringLiteral("The sound server is not running.");
    }
    return {};
}

std::expected<QList<Source>, Error> list()
{
    PulseConnection pulse;
    if (!pulse.connect())
        return std::unexpected(Error::serverUnavailable);
    struct Query {
        QList<Source> sources;
        bool done = false;
        pa_threaded_mainloop* loop = nullptr;
    } query;
    query.loop = pulse.loop;
    {
        PulseConnection::Lock lock(pulse.loop);
        pulse.waitFor([&] {
            return pa_context_get_source_info_list(pulse.context, [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                if (info && eol == 0 && info->monitor_of_sink == PA_INVALID_INDEX)
                    q->sources.append({QString::fromUtf8(info->name), QString::fromUtf8(info->description ? info->description : info->name)});
                if (eol != 0) {
                    q->done = true;
                    pa_threaded_mainloop_signal(q->loop, 0);
                }
            }, &query);
        }, query.done);
    }
    return query.sources;
}
}
