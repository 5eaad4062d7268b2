# Meeting recordings are written as AAC in MPEG-4 through FFmpeg's libraries (the platform's
# AacFileWriter and AudioDecoder).
quorvel_target_of(Platform lib)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
target_link_libraries(${lib} PUBLIC PkgConfig::FFMPEG)
