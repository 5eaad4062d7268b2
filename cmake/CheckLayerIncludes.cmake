# cmake -DSOURCE_DIR=<tree> -P cmake/CheckLayerIncludes.cmake
# Fails, listing every offending line, when a file in src/
#  - includes a header of a layer above its own;
#  - outside src/State, src/App and src/UI, includes State/AppState.h;
#  - in a screen folder (src/UI/<Screen>), includes another screen folder than src/UI/Kit and its own
#    (the shell in src/App composes the screens);
#  - outside src/Platform, includes the D-Bus, X11, PulseAudio or AT-SPI headers (those calls live
#    there);
#  - outside the settings tables (<Folder>/SettingsTable.h), names a settings key: reads or writes
#    the settings store by a key's text, declares a key, gives one a default, or compares a `key`
#    (a changed key) with a key's text. A key is declared once, in the table of the lowest folder that
#    reads it (see src/Platform/Setting.h).
# tests/fixtures/LayerChecks/ holds one small tree per rule that the check must refuse.

cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/QuorvelLayers.cmake)
set(CMAKE_SOURCE_DIR ${SOURCE_DIR})

file(GLOB_RECURSE files ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.c)
set(problems "")

# Adds "src/<path>: <line> (<why>)" to the problems (a line's semicolons would split the list).
macro(refuse_line path line why)
  string(STRIP "${line}" shown)
  string(REPLACE ";" "" shown "${shown}")
  list(APPEND problems "src/${path}: ${shown} (${why})")
endmacro()

# ---- the settings tables: every declared key, each once ----------------------------------------------
set(declared_keys "")
set(tables "")
foreach(file ${files})
  get_filename_component(name ${file} NAME)
  if(NOT name STREQUAL "SettingsTable.h")
    continue()
  endif()
  file(RELATIVE_PATH path ${SOURCE_DIR}/src ${file})
  list(APPEND tables ${path})
  file(READ ${file} text)
  string(REGEX MATCHALL "Setting(Family)?<[^>]*>[ \t\n]+[A-Za-z_0-9]+[ \t\n]*{[ \t\n]*\"[^\"]+\"" declarations "${text}")
  foreach(declaration ${declarations})
    string(REGEX REPLACE ".*\"([^\"]+)\"$" "\\1" key "${declaration}")
    if(key IN_LIST declared_keys)
      list(APPEND problems "src/${path}: the key \"${key}\" is declared again (each key is declared once, in one table)")
    endif()
    list(APPEND declared_keys "${key}")
  endforeach()
endforeach()

set(settings_readers "boolOr|intOr|doubleOr|stringOr|boolValue|intValue|doubleValue|stringValue|dateValue|dataValue|stringListValue|dictionaryValue|setBool|setInt|setDouble|setString|setDate|setStringList|setDictionary")
set(literal "(QStringLiteral\\(|QLatin1String\\(|QLatin1StringView\\(|QString::fromLatin1\\(|QString::fromUtf8\\(|u8?)?\"")

foreach(file ${files})
  file(RELATIVE_PATH path ${SOURCE_DIR}/src ${file})
  quorvel_layer_of_path(${path} layer)
  if(layer STREQUAL "-")
    continue()
  endif()
  quorvel_layer_index(${layer} own)
  if(NOT path MATCHES "^Platform/")
    file(STRINGS ${file} desktop REGEX "^[ \t]*#[ \t]*include[ \t]*<(QDBus|QtDBus|X11/|pulse/|atspi/|at-spi)")
    foreach(line ${desktop})
      string(STRIP "${line}" line)
      list(APPEND problems "src/${path}: ${line} (D-Bus, X11, PulseAudio and AT-SPI calls belong in src/Platform)")
    endforeach()
  endif()
  set(screen "")
  if(path MATCHES "^UI/([^/]+)/")
    set(screen ${CMAKE_MATCH_1})
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(header STREQUAL "State/AppState.h" AND NOT path MATCHES "^(State|App|UI)/")
      list(APPEND problems "src/${path}: includes State/AppState.h (only src/State, src/App and src/UI may)")
    endif()
    if(screen AND header MATCHES "^UI/([^/]+)/" AND NOT CMAKE_MATCH_1 STREQUAL "Kit" AND NOT CMAKE_MATCH_1 STREQUAL screen)
      list(APPEND problems "src/${path}: includes ${header} (a screen folder includes only src/UI/Kit and itself, the shell composes the screens)")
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

  # Settings keys live in the tables only.
  if(path IN_LIST tables OR path MATCHES "^Platform/(Setting\\.h|SettingsStore\\.(h|cpp))$")
    continue()
  endif()
  file(STRINGS ${file} by_name REGEX "(\\.|->)(${settings_readers})\\(")
  foreach(line ${by_name})
    refuse_line(${path} "${line}" "reads or writes a setting by its key's text: use its declaration in a SettingsTable.h")
  endforeach()
  file(STRINGS ${file} declarations REGEX "Setting(Family)?<[^>]*>[ \t]*[A-Za-z_0-9]*[ \t]*[({][ \t]*${literal}|\\.(withDefault|withType|sibling)\\(")
  foreach(line ${declarations})
    refuse_line(${path} "${line}" "declares a settings key or a default outside the settings tables")
  endforeach()
  file(STRINGS ${file} compared REGEX "(^|[^A-Za-z_0-9.>])key[ \t]*(==|!=)[ \t]*${literal}")
  foreach(line ${compared})
    string(REGEX MATCHALL "\"[^\"]*\"" texts "${line}")
    foreach(text ${texts})
      string(REGEX REPLACE "^\"(.*)\"$" "\\1" text "${text}")
      if(text IN_LIST declared_keys)
        refuse_line(${path} "${line}" "spells the settings key \"${text}\": compare with its declaration's key")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Includes against the layers and keys outside the settings tables (cmake/QuorvelLayers.cmake, src/Platform/Setting.h):\n  ${text}")
endif()
list(LENGTH files count)
list(LENGTH declared_keys key_count)
message(STATUS "${count} files keep to the layers; ${key_count} settings keys, each declared once")
