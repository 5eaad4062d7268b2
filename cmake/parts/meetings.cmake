# Meeting recordings are written as AAC in MPEG-4 through FFmpeg's libraries.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
target_link_libraries(quorvel_core PUBLIC PkgConfig::FFMPEG)
