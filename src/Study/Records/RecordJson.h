#pragma once
// The study and canvas records' name for the app's record codec (Platform/RecordCodec.h): one
// strict reader and writer for every stored record.

#include "Platform/RecordCodec.h"

namespace RecordJson = RecordCodec;
