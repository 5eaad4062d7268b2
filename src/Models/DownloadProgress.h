#pragma once
// One report of a model download: bytes so far of the expected total, and how it ended (complete,
// or a failure text). The download engine hands these to whoever started the download. The
// type is one of the app state's small value types.

#include "App/AppStateTypes.h"
