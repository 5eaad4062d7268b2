# cmake -DSOURCE_DIR=<tree> -P cmake/CheckLayerIncludes.cmake
# Fails (listing every offending line) when a file in src/ includes a header of a layer above
# its own, or when a file outside src/App and src/UI includes App/AppState.h.

include(${CMAKE_CURRENT_LIST_DIR}/QuorvelLayers.cmake)
set(CMAKE_SOURCE_DIR ${SOURCE_DIR})

file(GLOB_RECURSE files ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.c)
set(problems "")
foreach(file ${files})
  file(RELATIVE_PATH path ${SOURCE_DIR}/src ${file})
  quorvel_layer_of_path(${path} layer)
  if(layer STREQUAL "-")
    continue()
  endif()
  quorvel_layer_index(${layer} own)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(header STREQUAL "App/AppState.h" AND NOT path MATCHES "^(App|UI)/")
      list(APPEND problems "src/${path}: includes App/AppState.h (only src/App and src/UI may)")
    endif()
    if(NOT EXISTS ${SOURCE_DIR}/src/${header})
      continue() # a header next to the file, a generated one or a system one
    endif()
    quorvel_layer_of_path(${header} theirs)
    quorvel_layer_index(${theirs} index)
    if(index GREATER own)
      list(APPEND problems "src/${path} (${layer}): includes ${header} (${theirs}, a layer above)")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Includes against the layers (cmake/QuorvelLayers.cmake):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files keep to the layers")
