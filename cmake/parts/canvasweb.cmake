# The diagram canvas's web host (src/Canvas/WebHost): Qt WebEngine and Qt WebChannel, in a
# library of its own so that only the programs that show the diagram page link the web engine
# (the app, its walk, the web host's tests and its benchmark). The Excalidraw web app is copied
# into the build's share/quorvel/Excalidraw: our page (resources/Excalidraw) and the registry
# files scripts/setup fetched (QUORVEL_EXCALIDRAW_DIST_DIR).
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets WebChannel)

file(GLOB QUORVEL_CANVASWEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/Canvas/WebHost/*.cpp ${CMAKE_SOURCE_DIR}/src/Canvas/WebHost/*.h)
add_library(quorvel_canvasweb STATIC ${QUORVEL_CANVASWEB_SOURCES})
quorvel_autogen_follows_sources(quorvel_canvasweb ${QUORVEL_CANVASWEB_SOURCES})
target_compile_options(quorvel_canvasweb PRIVATE -Wall -Wextra -Wno-unused-parameter)
quorvel_target_of(Canvas canvas_layer)
target_link_libraries(quorvel_canvasweb PUBLIC ${canvas_layer} Qt6::WebEngineWidgets Qt6::WebChannel)
target_precompile_headers(quorvel_canvasweb REUSE_FROM ${QUORVEL_PCH_OWNER})

set(QUORVEL_EXCALIDRAW_BUNDLE ${CMAKE_BINARY_DIR}/share/quorvel/Excalidraw)
file(GLOB QUORVEL_EXCALIDRAW_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/Excalidraw/*)
set(bundle_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEL_EXCALIDRAW_BUNDLE})
set(bundle_inputs ${QUORVEL_EXCALIDRAW_PAGE})
if(DEFINED QUORVEL_EXCALIDRAW_DIST_DIR AND EXISTS ${QUORVEL_EXCALIDRAW_DIST_DIR})
  file(GLOB_RECURSE dist_files ${QUORVEL_EXCALIDRAW_DIST_DIR}/*)
  list(APPEND bundle_inputs ${dist_files})
  list(APPEND bundle_commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUORVEL_EXCALIDRAW_DIST_DIR} ${QUORVEL_EXCALIDRAW_BUNDLE})
else()
  message(STATUS "The Excalidraw web app is not fetched (scripts/setup): the diagram page will say so")
endif()
list(APPEND bundle_commands COMMAND ${CMAKE_COMMAND} -E copy ${QUORVEL_EXCALIDRAW_PAGE} ${QUORVEL_EXCALIDRAW_BUNDLE})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/excalidraw-bundle.stamp
  ${bundle_commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/excalidraw-bundle.stamp
  DEPENDS ${bundle_inputs}
  COMMENT "Copying the Excalidraw web app into share/quorvel/Excalidraw")
add_custom_target(quorvel_excalidraw_bundle DEPENDS ${CMAKE_BINARY_DIR}/excalidraw-bundle.stamp)
add_dependencies(quorvel_canvasweb quorvel_excalidraw_bundle)
