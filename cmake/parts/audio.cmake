pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
target_link_libraries(quorvel_core PUBLIC PkgConfig::PULSE)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(quorvel_core PUBLIC PkgConfig::SNDFILE)
