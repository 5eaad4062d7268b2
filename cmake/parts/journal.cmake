# Work journal: the journal key lives in the desktop's Secret Service (libsecret, platform
# layer); the probe reads the user's idle time from the X screen-saver extension (libXss).
quorvel_target_of(Platform lib)
pkg_check_modules(JOURNAL_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(JOURNAL_XSS REQUIRED IMPORTED_TARGET xscrnsaver)
target_link_libraries(${lib} PUBLIC PkgConfig::JOURNAL_SECRET PkgConfig::JOURNAL_XSS)
