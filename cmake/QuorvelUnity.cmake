# Unity builds: a library or test program compiles its C++ sources in groups, a few files per
# compiler run, instead of one run per file. Every run first loads the precompiled header and
# then instantiates and emits the same templates and inline functions as its neighbours; a group
# does that once (measured here: a group of 12 files took half the CPU time of the 12 runs, 15
# test files a third). `make test` on a clean clone compiles everything once, so that is where it
# counts; for editing one file at a time, configure with -DQUORVEL_UNITY=OFF.
#
# Files that include X11 headers (found by their includes) share groups with each other only:
# the macros those headers define (None, Bool, Status, ...) break files written without them.
#
# A group is one translation unit, so two of its files must not define the same name at file
# scope (an anonymous-namespace helper, a `using` alias, a static function). Files that cannot
# share one are compiled alone:
#   - files with flags of their own (COMPILE_DEFINITIONS, INCLUDE_DIRECTORIES, ...);
#   - files that two targets compile;
#   - the files in QUORVEL_UNITY_ALONE (cmake/QuorvelUnityAlone.cmake), each of which clashes
#     with a neighbour. `scripts/unity-check BUILD_DIR` compiles every target's files together
#     and lists the ones that clash; a new clash shows as a redefinition error naming both files:
#     rename the helper (or share it through a header) or add the file to that list.
option(QUORVEL_UNITY "Compile the sources of each target in groups (faster clean builds)" ON)
set(QUORVEL_UNITY_BATCH_SIZE 10 CACHE STRING "Source files per unity group")
include(${CMAKE_CURRENT_LIST_DIR}/QuorvelUnityAlone.cmake)

# Headers of ours that pull in Xlib: a file that includes one is grouped with the X11 files.
file(GLOB_RECURSE _quorvel_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/tests/*.h)
set(QUORVEL_X11_HEADERS "")
foreach(header ${_quorvel_headers})
  file(STRINGS ${header} x11 REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/" LIMIT_COUNT 1)
  if(x11)
    get_filename_component(name ${header} NAME)
    list(APPEND QUORVEL_X11_HEADERS ${name})
  endif()
endforeach()
list(JOIN QUORVEL_X11_HEADERS "|" _x11_names)
string(REPLACE "." "\\." _x11_names "${_x11_names}")
set(QUORVEL_X11_INCLUDE "^[ \t]*#[ \t]*include[ \t]*(<X11/|[<\"]([^\">]*/)?(${_x11_names})[\">])")

# Turns the unity build on for each target given, leaving out the files that must be compiled
# alone.
function(quorvel_unity)
  if(NOT QUORVEL_UNITY)
    return()
  endif()
  # A file that two targets compile (the relay's copy of a platform file) stays alone in both: a
  # program linking both libraries would otherwise take two groups that each define its symbols.
  set(seen "")
  set(shared "")
  foreach(target ${ARGN})
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(source MATCHES "\\.cpp$")
        get_filename_component(path ${source} ABSOLUTE)
        if(path IN_LIST seen)
          list(APPEND shared ${path})
        else()
          list(APPEND seen ${path})
        endif()
      endif()
    endforeach()
  endforeach()
  foreach(target ${ARGN})
    quorvel_unity_target(${target} "${shared}")
  endforeach()
endfunction()

function(quorvel_unity_target target shared)
  get_target_property(sources ${target} SOURCES)
  set(grouped "")
  set(x11 "")
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT source MATCHES "\\.cpp$")
      # C files (the generated Wayland protocol code) keep their own compile, without the
      # precompiled header they skip.
      if(source MATCHES "\\.c$")
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
      continue()
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    set(alone FALSE)
    if(relative IN_LIST QUORVEL_UNITY_ALONE OR path IN_LIST shared)
      set(alone TRUE)
    else()
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS)
        get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
    endif()
    if(alone)
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    file(STRINGS ${path} uses_x11 REGEX "${QUORVEL_X11_INCLUDE}" LIMIT_COUNT 1)
    if(uses_x11)
      list(APPEND x11 ${path})
    else()
      list(APPEND grouped ${path})
    endif()
  endforeach()
  # Files that include X11 headers share groups with each other only: their macros (None, Bool,
  # Status, ...) reach every file after them in a group, and the files written for them are the
  # ones that live with them. A group of one is compiled as it is.
  set(groups 0)
  foreach(kind grouped x11)
    list(LENGTH ${kind} count)
    if(count LESS 2)
      if(count EQUAL 1)
        set_source_files_properties(${${kind}} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
      continue()
    endif()
    # Groups of the batch size in the order of the target's files, the last one smaller.
    math(EXPR n "(${count} + ${QUORVEL_UNITY_BATCH_SIZE} - 1) / ${QUORVEL_UNITY_BATCH_SIZE}")
    set(index 0)
    foreach(path ${${kind}})
      math(EXPR group "${index} / ${QUORVEL_UNITY_BATCH_SIZE}")
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${kind}_${group})
      math(EXPR index "${index} + 1")
    endforeach()
    math(EXPR groups "${groups} + ${n}")
  endforeach()
  if(groups GREATER 0)
    # GCC's -Wsubobject-linkage trusts a class with an anonymous-namespace member (or base) only
    # in the file the compiler was started on: in a group every source file is an included one,
    # so each test fixture and pimpl of a .cpp file is reported as if a header defined it. That
    # one warning is silenced around each grouped file, and only there: a header that really
    # defines such a class still warns in every file compiled alone that includes it, and in a
    # build with QUORVEL_UNITY off.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
      UNITY_BUILD_CODE_BEFORE_INCLUDE "#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Wsubobject-linkage\""
      UNITY_BUILD_CODE_AFTER_INCLUDE "#pragma GCC diagnostic pop")
  endif()
endfunction()
