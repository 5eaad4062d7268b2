# Autocomplete: the typing watcher turns X key codes into characters with xkbcommon's keysym
# table; screen text is read with Tesseract.
pkg_check_modules(AUTOCOMPLETE_XKB REQUIRED IMPORTED_TARGET xkbcommon)
target_link_libraries(quorvel_core PUBLIC PkgConfig::AUTOCOMPLETE_XKB)
pkg_check_modules(AUTOCOMPLETE_OCR REQUIRED IMPORTED_TARGET tesseract lept)
target_link_libraries(quorvel_core PUBLIC PkgConfig::AUTOCOMPLETE_OCR)
