#pragma once
// The sound server's recording sources (PulseAudio, or PipeWire's pulse server): the devices a
// microphone can be chosen from. Monitors of outputs are left out.

#include <QList>
#include <QString>
#include <expected>

namespace AudioSources {
struct Source {
    QString name;        ///< the server's name: what is stored and recorded from
    QString description; ///< what the user sees
};
enum class Error { serverUnavailable };
QString description(Error error);

/// The recording sources in the server's order; blocks while the server answers.
std::expected<QList<Source>, Error> list();
}
