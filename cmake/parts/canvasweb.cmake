# The diagram canvas's web host (src/Canvas/WebHost): Qt WebEngine and Qt WebChannel, in a
# library of its own so that only the programs that show the diagram page link the web engine
# (the app's walk, the web host's tests and its benchmark link it). The app itself loads the
# same sources as a module (libquorvel-canvasweb.so) when the first diagram opens
# (App/CanvasWebLoader), so the web engine is not in the app until then. The Excalidraw web app is copied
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

# The app's module. What it takes from the app (a few functions of the canvas and the platform
# layers) the app exports and links in (cmake/ModuleImports.cmake).
add_library(quorvel_canvasweb_module MODULE ${QUORVEL_CANVASWEB_SOURCES})
quorvel_autogen_follows_sources(quorvel_canvasweb_module ${QUORVEL_CANVASWEB_SOURCES})
set_target_properties(quorvel_canvasweb_module PROPERTIES OUTPUT_NAME quorvel-canvasweb PREFIX lib
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib POSITION_INDEPENDENT_CODE ON)
target_compile_options(quorvel_canvasweb_module PRIVATE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(quorvel_canvasweb_module PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvel_canvasweb_module PRIVATE Qt6::WebEngineWidgets Qt6::WebChannel Qt6::Widgets)
add_dependencies(quorvel_canvasweb_module quorvel_excalidraw_bundle)
set(QUORVEL_CANVASWEB_IMPORTS ${CMAKE_BINARY_DIR}/canvasweb-imports)
add_custom_command(OUTPUT ${QUORVEL_CANVASWEB_IMPORTS}.dynamic ${QUORVEL_CANVASWEB_IMPORTS}.undefined
  COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:quorvel_canvasweb_module> -DOUT=${QUORVEL_CANVASWEB_IMPORTS}
          -P ${CMAKE_SOURCE_DIR}/cmake/ModuleImports.cmake
  DEPENDS quorvel_canvasweb_module ${CMAKE_SOURCE_DIR}/cmake/ModuleImports.cmake
  COMMENT "What the diagram canvas's module takes from the app")
add_custom_target(quorvel_canvasweb_imports DEPENDS ${QUORVEL_CANVASWEB_IMPORTS}.dynamic ${QUORVEL_CANVASWEB_IMPORTS}.undefined)
# A program that loads the module (the app, and the app's walk in its tests): it exports what the
# module takes from it and links that in.
function(quorvel_loads_canvasweb target)
  add_dependencies(${target} quorvel_canvasweb_imports quorvel_canvasweb_module)
  target_link_options(${target} PRIVATE -Wl,--dynamic-list=${QUORVEL_CANVASWEB_IMPORTS}.dynamic -Wl,@${QUORVEL_CANVASWEB_IMPORTS}.undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QUORVEL_CANVASWEB_IMPORTS}.dynamic ${QUORVEL_CANVASWEB_IMPORTS}.undefined)
endfunction()
