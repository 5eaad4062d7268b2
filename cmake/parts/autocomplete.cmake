# Autocomplete: the typing watcher turns X key codes into characters with xkbcommon's keysym
# table; screen text is read with Tesseract (both in the platform layer).
quorvel_target_of(Platform lib)
pkg_check_modules(AUTOCOMPLETE_XKB REQUIRED IMPORTED_TARGET xkbcommon)
# Tesseract (and the libraries it brings: leptonica, curl, libarchive, OpenMP...) is not linked:
# stubs of its C interface load it the first time text is read off the screen.
pkg_check_modules(AUTOCOMPLETE_OCR REQUIRED tesseract)
quorvel_lazy_system_library(quorvel_lazy_tesseract tesseract)
target_include_directories(${lib} PUBLIC ${AUTOCOMPLETE_OCR_INCLUDE_DIRS})
target_link_libraries(${lib} PUBLIC PkgConfig::AUTOCOMPLETE_XKB quorvel_lazy_tesseract)
