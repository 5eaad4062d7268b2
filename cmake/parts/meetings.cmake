# Meeting recordings are written as AAC in MPEG-4 through FFmpeg's libraries (the platform's
# AacFileWriter and AudioDecoder). Only their headers are used at build time: the platform opens
# the libraries the first time it needs them (Platform/FFmpegLibrary), so a process that never
# touches a media file does not load them and the 130 libraries they pull in.
quorvel_target_of(Platform lib)
pkg_check_modules(FFMPEG REQUIRED libavformat libavcodec libavutil libswresample)
target_include_directories(${lib} SYSTEM PUBLIC ${FFMPEG_INCLUDE_DIRS})
target_link_libraries(${lib} PUBLIC ${CMAKE_DL_LIBS})
# They are what the package depends on for them (cmake/LazyLibrary.cmake); FFmpegLibrary opens
# the same majors, those of the headers.
foreach(name avutil avcodec avformat swresample)
  quorvel_lazy_system_soname(${name} soname)
endforeach()
