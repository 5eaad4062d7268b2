# The Settings window: secrets typed into it go to the Secret Service through libsecret (only the
# platform layer sees its headers).
quorvel_target_of(Platform lib)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(${lib} PRIVATE PkgConfig::LIBSECRET)
