pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
# Platform/AudioInput records from the default source.
quorvel_target_of(Platform lib)
target_link_libraries(${lib} PUBLIC PkgConfig::PULSE)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(${lib} PUBLIC PkgConfig::SNDFILE)
