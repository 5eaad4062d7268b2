#pragma once
// The meeting records' name for the app's record codec (Platform/RecordCodec.h): one strict
// reader and writer for every stored record.

#include "Platform/RecordCodec.h"

namespace StrictJson = RecordCodec;
