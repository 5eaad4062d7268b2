# Notes: a recording plays at other speeds through SoundTouch, which keeps the pitch.
quorvel_target_of(Notes lib)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
target_link_libraries(${lib} PUBLIC PkgConfig::SOUNDTOUCH)
