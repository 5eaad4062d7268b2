# The layers of src/, bottom to top, and where every folder of src/ and tests/ belongs. Code
# depends downward only (see the "Layers" section of ARCHITECTURE.md): the top-level
# CMakeLists.txt builds one static library per layer, quorvel_<layer>, each linking the one
# below it, and cmake/CheckLayerIncludes.cmake (the LayerIncludes test) checks the includes.
#
# Adding a folder: one line in QUORVEL_SOURCE_FOLDERS (src/); a tests/ folder of the same name
# follows it, other tests/ folders get a line in QUORVEL_TEST_FOLDERS. A folder with sources
# that is in no table stops configure with a message naming the folder and the table.

set(QUORVEL_LAYERS
  platform     # Platform/: the Linux stand-ins (X11, AT-SPI, PulseAudio, D-Bus, SQLite, ...)
  base         # Base/: what every layer may use (log, theme, icons, panels, windows)
  records      # Store/: the persistence schema
  models       # Models/: the model catalogue, downloads, the language-model runtime and memory
  text         # the first services: text processing, speech
  system
  dictation
  meetings
  autocomplete
  assistant
  server
  subtitles
  documents
  notes
  study
  canvas
  state        # State/: AppState and the wiring of the services to it
  ui           # the screens
  shell        # the app shell: AppDelegate, menus, tray, the shell views in App/
)

# src/<folder> -> layer. Subfolders go with their folder unless listed themselves (the longest
# listed path wins); src/UI has no code of its own, so each UI/<screen> folder is listed. "-" is
# a folder built apart, in no layer.
set(QUORVEL_SOURCE_FOLDERS
  Platform            platform
  Base                base
  Store               records
  Study/Records       records   # the study and canvas records a note keeps
  Canvas/Diagram      records   # the diagram description and its scene, which the study service builds
  TextProcessing      text
  Models              models
  Speech              text
  System              system
  Dictation           dictation
  Meetings            meetings
  AutoComplete        autocomplete
  Assistant           assistant
  Assistant/ShellRunner -     # the shell runner: a small program of its own
  Server              server
  Subtitles           subtitles
  Documents           documents
  Notes               notes
  Study               study
  Canvas              canvas
  Canvas/WebHost      -       # the diagram canvas's web host (Qt WebEngine): a library of its own
  State               state
  UI/Kit              ui
  UI/MainWindow       ui
  UI/Onboarding       ui
  UI/ModelManagement  ui
  UI/Settings         ui
  UI/Help             ui
  UI/Assistant        ui
  UI/ImageGenerator   ui
  UI/Documents        ui
  UI/Subtitles        ui
  UI/Notes            ui
  UI/Meetings         ui
  UI/Study            ui
  UI/Canvas           ui
  App                 shell
  Relay               -       # the relay program (its own executable)
)

# Single files in another layer than their folder: a regular expression on the path under
# src/, and the layer. Empty: every file is in its folder's layer (keep it so).
set(QUORVEL_SOURCE_FILES)

# tests/<folder> -> the layer its test executable links (that layer and all below it). A
# tests folder named like a src/ folder of the table above (Dictation, Meetings, ...) links that
# folder's layer without a line here; these are the others.
set(QUORVEL_TEST_FOLDERS
  Services        platform   # the private test services themselves
  AppProcess      platform   # starts the built app as a separate process
  DeliveryMatrix  text       # the app dictating into real apps; writes the profile's snippets
  Relay           platform   # runs the relay program as a separate process
  UI              shell      # the composed main window and its screens
  MainWindow      ui
  Onboarding      ui
  ModelManagement ui
  Settings        ui
  Help            ui
  UIAssistant     ui
  UIDocuments     ui
  UINotes         shell      # the Notes tab inside the composed main window
  UIMeetings      shell      # the Meetings tab inside the composed main window
  UIStudy         ui
  UICanvas        ui
  CanvasWeb       ui         # the web host with the diagram editor, linked by its tests.cmake
  LibraryTabs     shell      # the Library, Projects, Dictionary and Snippets tabs in the main window
  App             shell
  Wayland         base       # the Wayland routes and the floating panels, each run on a headless compositor
)

# The position of `layer` in QUORVEL_LAYERS (-1 for "-").
function(quorvel_layer_index layer out)
  list(FIND QUORVEL_LAYERS ${layer} index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# The layer of a file given by its path under src/.
function(quorvel_layer_of_path path out)
  set(table ${QUORVEL_SOURCE_FILES})
  while(table)
    list(POP_FRONT table pattern layer)
    if(path MATCHES "${pattern}")
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  get_filename_component(folder ${path} DIRECTORY)
  set(best "")
  set(best_layer "")
  set(table ${QUORVEL_SOURCE_FOLDERS})
  while(table)
    list(POP_FRONT table listed layer)
    if(folder STREQUAL listed OR folder MATCHES "^${listed}/")
      string(LENGTH "${listed}" length)
      string(LENGTH "${best}" best_length)
      if(length GREATER best_length)
        set(best ${listed})
        set(best_layer ${layer})
      endif()
    endif()
  endwhile()
  if(NOT best)
    message(FATAL_ERROR "src/${folder} has sources but no layer: add a line for it to QUORVEL_SOURCE_FOLDERS in cmake/QuorvelLayers.cmake")
  endif()
  set(${out} ${best_layer} PARENT_SCOPE)
endfunction()

# Splits absolute source paths into QUORVEL_LAYER_SOURCES_<layer> (in the caller's scope).
function(quorvel_sort_sources_by_layer sources)
  foreach(layer ${QUORVEL_LAYERS})
    set(sorted_${layer} "")
  endforeach()
  foreach(file ${sources})
    file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR}/src ${file})
    quorvel_layer_of_path(${path} layer)
    if(NOT layer STREQUAL "-")
      list(APPEND sorted_${layer} ${file})
    endif()
  endforeach()
  foreach(layer ${QUORVEL_LAYERS})
    set(QUORVEL_LAYER_SOURCES_${layer} ${sorted_${layer}} PARENT_SCOPE)
  endforeach()
endfunction()

# The library that builds src/<folder>: quorvel_target_of(Models lib) sets lib to quorvel_text.
function(quorvel_target_of folder out)
  quorvel_layer_of_path(${folder}/any.cpp layer)
  set(${out} quorvel_${layer} PARENT_SCOPE)
endfunction()

# The layer a tests/<folder> executable links.
function(quorvel_test_layer folder out)
  foreach(table QUORVEL_TEST_FOLDERS QUORVEL_SOURCE_FOLDERS)
    set(rows ${${table}})
    while(rows)
      list(POP_FRONT rows listed layer)
      if(folder STREQUAL listed AND NOT layer STREQUAL "-")
        set(${out} ${layer} PARENT_SCOPE)
        return()
      endif()
    endwhile()
  endforeach()
  message(FATAL_ERROR "tests/${folder} has no layer: add a line for it to QUORVEL_TEST_FOLDERS in cmake/QuorvelLayers.cmake")
endfunction()
