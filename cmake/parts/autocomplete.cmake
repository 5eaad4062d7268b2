# Autocomplete: the typing watcher turns X key codes into characters with xkbcommon's keysym
# table; screen text is read with Tesseract (both in the platform layer).
quorvel_target_of(Platform lib)
pkg_check_modules(AUTOCOMPLETE_XKB REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(AUTOCOMPLETE_OCR REQUIRED IMPORTED_TARGET tesseract lept)
target_link_libraries(${lib} PUBLIC PkgConfig::AUTOCOMPLETE_XKB PkgConfig::AUTOCOMPLETE_OCR)
