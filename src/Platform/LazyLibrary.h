#pragma once
// The runtimes of features that are not always in use (llama.cpp, whisper.cpp, ONNX Runtime,
// pocketsphinx, tesseract, FFmpeg) are loaded the first time they are needed, not when the app
// starts: programs link stubs of those functions (cmake/LazyLibrary.cmake) whose first call
// loads the library here, through the program's own library path. A feature asks `load` before
// its first call and, when the library is missing, says so with the text it gives (which names
// the package to install) and offers nothing else; the rest of the app goes on. A failed load is
// not remembered: the next attempt loads a library installed since.
//
// QUORVEL_LAZY_LIBRARY_PATH="soname=file,soname=file" loads the named libraries from those
// files instead (the tests point one at a missing file).

#include <QString>
#include <expected>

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

/// The stubs' table of the library made by `quorvel_lazy_library(<target> ...)`, for a file that
/// calls its functions: declare it once at namespace scope, then name it by the target.
#define QUORVEL_LAZY_LIBRARY_DECLARE(target) \
    extern "C" __attribute__((visibility("hidden"))) QuorvelLazyLibrary quorvel_lazy_##target##_library
#define QUORVEL_LAZY_SONAME(target) (quorvel_lazy_##target##_library.soname)

namespace LazyLibrary {
/// Loads the library (by its soname, as the stubs do) if it is not loaded yet; when it cannot
/// be loaded, a text for the user saying what is missing and how to install it.
std::expected<void, QString> load(const char* soname);
/// `load` for each of `sonames`, in order; the first one's text that fails.
std::expected<void, QString> loadAll(std::initializer_list<const char*> sonames);
/// The handle of the library, opened with `flags` (dlopen's), or null with the user's text in
/// `problem`; for code that resolves the functions itself.
void* open(const char* soname, int flags, QString* problem);
/// Whether the library is in the process now (loaded by a call, by `load`, or by anyone else).
bool isLoaded(const char* soname);
/// The Debian package that provides the library; empty for the app's own libraries.
QString packageOf(const char* soname);
}
