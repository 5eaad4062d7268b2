# Other apps' text (AT-SPI2) and synthetic typing (XTest) for src/System and src/Dictation.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
pkg_check_modules(TEXT_X11 REQUIRED IMPORTED_TARGET x11 xtst xext)
target_link_libraries(quorvel_core PUBLIC PkgConfig::ATSPI PkgConfig::TEXT_X11)
# The microphone probe of the permissions manager opens the default PulseAudio source.
pkg_check_modules(TEXT_PULSE REQUIRED IMPORTED_TARGET libpulse-simple)
target_link_libraries(quorvel_core PUBLIC PkgConfig::TEXT_PULSE)
