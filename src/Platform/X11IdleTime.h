#pragma once
// How long the user has left keyboard and mouse alone, from the X screen-saver extension.

#include <optional>

namespace X11IdleTime {
/// Seconds since the last input event of any device; none without an X display or the extension.
std::optional<double> secondsSinceLastInput();
}
