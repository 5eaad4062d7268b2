# Language guessing for "selectedLanguage" = "auto" (TextProcessing/LanguageGuess).
pkg_check_modules(EXTTEXTCAT REQUIRED IMPORTED_TARGET libexttextcat)
quorvel_target_of(TextProcessing lib)
target_link_libraries(${lib} PUBLIC PkgConfig::EXTTEXTCAT)
