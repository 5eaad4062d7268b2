#pragma once
// The settings of reading aloud (see Platform/Setting.h).

#include "Platform/Setting.h"

namespace Settings {
/// The reading speed, 1.0 being normal.
inline const Setting<double> speechRate{"speechRate", 1.0};
/// Highlight each word as it is read.
inline const Setting<bool> highlightWords{"highlightWords", true};
}
