# Other apps' text (AT-SPI2), synthetic typing (XTest), display sleep (DPMS, in libXext) and the
# owner of the selection (X-Resource): all in src/Platform.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
pkg_check_modules(TEXT_X11 REQUIRED IMPORTED_TARGET x11 xtst xext xres)
quorvel_target_of(Platform lib)
target_link_libraries(${lib} PUBLIC PkgConfig::ATSPI PkgConfig::TEXT_X11)
# The microphone probe of the permissions (Platform/PermissionProbes) opens the default PulseAudio source.
pkg_check_modules(TEXT_PULSE REQUIRED IMPORTED_TARGET libpulse-simple)
target_link_libraries(${lib} PUBLIC PkgConfig::TEXT_PULSE)
