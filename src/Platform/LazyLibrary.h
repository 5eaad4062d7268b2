#pragma once
// The runtimes of features that are not always in use (llama.cpp, whisper.cpp, ONNX Runtime) are
// loaded the first time one of their functions is called, not when the app starts: programs link
// stubs of those functions (cmake/LazyLibrary.cmake) whose first call loads the library here,
// through the program's own library path. A library that cannot be loaded then ends the process
// with a message naming it; code that has something else to offer asks `load` first.

#include <QString>
#include <expected>

namespace LazyLibrary {
/// Loads the library (by its soname, as the stubs do) if it is not loaded yet.
std::expected<void, QString> load(const char* soname);
/// Whether the library is in the process now (loaded by a call, by `load`, or by anyone else).
bool isLoaded(const char* soname);
}

/// What the generated stubs of one library hand the loader.
extern "C" {
struct QuorvelLazyLibrary {
    const char* soname;
    const char* const* names;
    void** targets; ///< each function's slot: its resolver, then the function
    unsigned long count;
};
/// Called by a stub's first call: the function `index` of the library, its slot filled in.
void* quorvel_lazy_resolve(QuorvelLazyLibrary* library, unsigned long index);
}
