# Install rules (`make install`) and the Debian package built from them (`make package`, CPack).
#
#   bin/quorvel, bin/quorvel-mcp-server      the two programs
#   lib/quorvel/                             the native runtimes' shared libraries, private to
#                                            the app and found through its RPATH, and the
#                                            runner of spoken shell commands (quorvel-shell-runner)
#   share/quorvel/                           the diagram page (Excalidraw) and the voice-activity
#                                            model, found beside the program (Platform/AppPaths)
#   share/applications/quorvel.desktop       the desktop entry, handler of halcyra:// links
#   share/dbus-1/services/                   com.halcyra.app: a call to the service starts the app
#   share/icons/hicolor/*/apps/               the icon: SVG, PNGs and a symbolic one
#   share/metainfo/com.halcyra.app.metainfo.xml
#   share/man/man1/                          a manual page for each program
#
# The desktop entry and the D-Bus service name the program by its installed path, so both are
# written at install time, for the prefix the install goes to (`cmake --install --prefix`, or
# /usr for the package).
# The package's version grows with every commit: the app's version, then the number of commits
# ("0.1.0+git1234"), so a package built later installs over one built earlier (`apt install
# ./quorvel_*.deb` upgrades). Without git (a source tarball) it is the app's version alone.
# Only the package and the metainfo carry it: the programs are compiled with the app's version,
# so a new commit rebuilds nothing.
set(QUORVEL_PACKAGE_MAINTAINER "Quorvel <packages@quorvel.invalid>" CACHE STRING "The Maintainer field of the Debian package")
set(QUORVEL_PACKAGE_VERSION ${PROJECT_VERSION})
set(QUORVEL_COMMIT "")
set(QUORVEL_COMMIT_TIME "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h%n%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND count MATCHES "^[0-9]+$" AND head MATCHES "^([0-9a-f]+)\n([0-9]+)$")
    set(QUORVEL_PACKAGE_VERSION ${PROJECT_VERSION}+git${count})
    set(QUORVEL_COMMIT ${CMAKE_MATCH_1})
    set(QUORVEL_COMMIT_TIME ${CMAKE_MATCH_2})
    # A new commit configures again (the HEAD file changes as the branch moves).
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --symbolic-full-name HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE head_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path HEAD --git-path ${head_ref}
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE watched_files OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" watched_files "${watched_files}")
    foreach(watched ${watched_files})
      if(EXISTS ${watched})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})
      endif()
    endforeach()
  endif()
endif()

set(QUORVEL_PRIVATE_LIBDIR lib/quorvel)

set_target_properties(quorvel PROPERTIES INSTALL_RPATH "\$ORIGIN/../${QUORVEL_PRIVATE_LIBDIR}")
# The relay links Qt only, from the system.
set_target_properties(quorvel-mcp-server PROPERTIES INSTALL_RPATH "")
install(TARGETS quorvel quorvel-mcp-server RUNTIME DESTINATION bin)
# Found by the app at ../lib/quorvel from its own folder (ShellCommandRunner::defaultRunner).
install(TARGETS quorvel-shell-runner RUNTIME DESTINATION ${QUORVEL_PRIVATE_LIBDIR})

# The runtimes: whisper.cpp's library as built here, llama.cpp's and ONNX Runtime's from the
# runtime cache (each under its soname, the name the programs ask for).
install(TARGETS quorvel_whisper LIBRARY DESTINATION ${QUORVEL_PRIVATE_LIBDIR})
# The diagram canvas's web host, loaded by the app when a diagram opens.
install(TARGETS quorvel_canvasweb_module LIBRARY DESTINATION ${QUORVEL_PRIVATE_LIBDIR})
file(GLOB QUORVEL_RUNTIME_SONAMES
  ${QUORVEL_LLAMA_PREFIX}/lib/libllama.so.[0-9] ${QUORVEL_LLAMA_PREFIX}/lib/libggml*.so.[0-9]
  ${QUORVEL_ORT_PREFIX}/lib/libonnxruntime.so.[0-9])
if(NOT QUORVEL_RUNTIME_SONAMES)
  message(FATAL_ERROR "The runtimes' shared libraries are missing: run scripts/setup")
endif()
foreach(soname ${QUORVEL_RUNTIME_SONAMES})
  get_filename_component(name ${soname} NAME)
  file(REAL_PATH ${soname} library)
  install(FILES ${library} DESTINATION ${QUORVEL_PRIVATE_LIBDIR} RENAME ${name})
  # Copied files escape the strip of an install that strips (CPack's): strip them here too.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUORVEL_PRIVATE_LIBDIR}/${name}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

install(DIRECTORY ${CMAKE_BINARY_DIR}/share/quorvel/Excalidraw DESTINATION share/quorvel PATTERN .stamp EXCLUDE)
install(FILES ${QUORVEL_SILERO_VAD_MODEL} DESTINATION share/quorvel)

install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/quorvel.svg DESTINATION share/icons/hicolor/scalable/apps)
# The same icon drawn at the sizes menus, docks and task bars ask for (some take no SVG), and a
# one-colour one for panels and trays, which themes recolour.
find_program(QUORVEL_RSVG_CONVERT rsvg-convert REQUIRED)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/packaging/icons/${size}/quorvel.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/icons/${size}
    COMMAND ${QUORVEL_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/resources/icons/quorvel.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/quorvel.svg VERBATIM)
  list(APPEND QUORVEL_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quorvel_icons ALL DEPENDS ${QUORVEL_ICON_PNGS})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quorvel-symbolic.svg DESTINATION share/icons/hicolor/symbolic/apps)

# AppStream: the release is this build's version, dated (as the changelog) by its commit, else by
# SOURCE_DATE_EPOCH when set.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(QUORVEL_COMMIT_TIME)
  set(ENV{SOURCE_DATE_EPOCH} ${QUORVEL_COMMIT_TIME})
endif()
string(TIMESTAMP QUORVEL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QUORVEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
set(QUORVEL_METAINFO_URLS "")
if(QUORVEL_WEBSITE_URL)
  set(QUORVEL_METAINFO_URLS "  <url type=\"homepage\">${QUORVEL_WEBSITE_URL}</url>\n")
endif()
file(READ ${CMAKE_SOURCE_DIR}/packaging/com.halcyra.app.metainfo.xml.in metainfo)
string(REPLACE "@VERSION@" "${QUORVEL_PACKAGE_VERSION}" metainfo "${metainfo}")
string(REPLACE "@DATE@" "${QUORVEL_RELEASE_DATE}" metainfo "${metainfo}")
string(REPLACE "@URLS@" "${QUORVEL_METAINFO_URLS}" metainfo "${metainfo}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/com.halcyra.app.metainfo.xml CONTENT "${metainfo}")
install(FILES ${CMAKE_BINARY_DIR}/packaging/com.halcyra.app.metainfo.xml DESTINATION share/metainfo)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/com.halcyra.app.metainfo.xml.in)

# Manual pages, compressed as the system's are.
foreach(page quorvel.1 quorvel-mcp-server.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.gz
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/${page} > ${CMAKE_BINARY_DIR}/packaging/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${page} VERBATIM)
  list(APPEND QUORVEL_MANUAL_PAGES ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
endforeach()
add_custom_target(quorvel_manual_pages ALL DEPENDS ${QUORVEL_MANUAL_PAGES})
install(FILES ${QUORVEL_MANUAL_PAGES} DESTINATION share/man/man1)

# The package's changelog: one entry for this build, dated by its commit.
if(QUORVEL_COMMIT)
  set(QUORVEL_CHANGELOG_TEXT "Quorvel ${PROJECT_VERSION}, built from commit ${QUORVEL_COMMIT}.")
else()
  set(QUORVEL_CHANGELOG_TEXT "Quorvel ${PROJECT_VERSION}.")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian CONTENT
"quorvel (${QUORVEL_PACKAGE_VERSION}-${QUORVEL_BUILD_NUMBER}) unstable; urgency=medium

  * ${QUORVEL_CHANGELOG_TEXT}

 -- ${QUORVEL_PACKAGE_MAINTAINER}  ${QUORVEL_CHANGELOG_DATE}
")
execute_process(COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/quorvel)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION share/doc/quorvel)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quorvel.lintian-overrides DESTINATION share/lintian/overrides RENAME quorvel)

# Written for the prefix of this install: the desktop entry and the D-Bus service, each install
# (two packages built at once from one build, as the package tests do) in a folder of its own.
install(CODE "
  set(bin \"\${CMAKE_INSTALL_PREFIX}/bin/quorvel\")
  string(RANDOM LENGTH 12 run)
  string(SHA1 where \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(out \"${CMAKE_BINARY_DIR}/packaging/install/\${where}-\${run}\")
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/quorvel.desktop.in\" entry)
  string(REPLACE \"@EXEC@\" \"\${bin}\" entry \"\${entry}\")
  file(WRITE \"\${out}/quorvel.desktop\" \"\${entry}\")
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/com.halcyra.app.service.in\" service)
  string(REPLACE \"@EXEC@\" \"\${bin}\" service \"\${service}\")
  file(WRITE \"\${out}/com.halcyra.app.service\" \"\${service}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \"\${out}/quorvel.desktop\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/dbus-1/services\" TYPE FILE FILES \"\${out}/com.halcyra.app.service\")
  file(REMOVE_RECURSE \"\${out}\")
")

# ---- the Debian package ------------------------------------------------------------------------
# Its library dependencies come from the binaries (dpkg-shlibdeps) and, for the libraries loaded
# at run time that no binary names, from the packages that ship them on the build machine
# (cmake/LazyLibrary.cmake); the data packages below are what the app reads that no library
# brings: the system recognizer's model, the OCR, spelling and language data.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT ${QUORVEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${QUORVEL_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "on-device voice and writing assistant")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvel dictates into any app, reads text aloud, records and summarises
meetings, keeps notes with study tools and a canvas, and completes what you
type. Speech recognition, speech synthesis and language models run on this
computer. quorvel-mcp-server serves its actions to AI clients over MCP.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORVEL_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries are private to the app (its RUNPATH finds them): nothing for ldconfig, so the
# scripts CPack writes for it are taken out again (cmake/DebianPackageScripts.cmake).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_LDCONFIG OFF)
quorvel_lazy_finish(QUORVEL_LAZY_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "${QUORVEL_LAZY_DEPENDS}, pocketsphinx-en-us, tesseract-ocr-eng, hunspell-en-us, libexttextcat-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "qt6-wayland, at-spi2-core, pulseaudio-utils, libglib2.0-bin, xdg-utils, wtype, wl-clipboard, bubblewrap")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg, ghostscript, imagemagick, poppler-utils, qpdf, gnome-keyring")
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianPackageScripts.cmake)
set(CPACK_THREADS 0)
include(CPack)
