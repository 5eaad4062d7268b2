# Language guessing for "selectedLanguage" = "auto" (TextProcessing/LanguageGuess).
pkg_check_modules(EXTTEXTCAT REQUIRED IMPORTED_TARGET libexttextcat)
target_link_libraries(quorvel_core PUBLIC PkgConfig::EXTTEXTCAT)
