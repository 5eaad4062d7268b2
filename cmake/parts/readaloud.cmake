# Read-aloud: the system voice speaks with libespeak-ng (synchronous synthesis into memory,
# with word events). Playback and capture use libpulse, which audio.cmake links already.
pkg_check_modules(ESPEAKNG REQUIRED IMPORTED_TARGET espeak-ng)
target_link_libraries(quorvel_core PUBLIC PkgConfig::ESPEAKNG)
