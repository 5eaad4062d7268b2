# Shared libraries of features that are not always in use (the language-model, speech and ONNX
# runtimes), loaded the first time one of their functions is called instead of when a program
# starts: a program links generated stubs of the library's C functions (cmake/LazyLibraryStubs.cmake)
# instead of the library, so the library is no dependency of the program, and the first call
# loads it through the program's library path (its RPATH) and goes on. The loading itself is
# src/Platform/LazyLibrary (it ends the process with a clear message when the library cannot be
# loaded; code that can offer something else asks `LazyLibrary::load` first).
#
#   quorvel_lazy_library(<target> <soname> <library file or generator expression> [DEPENDS <target>...])
# makes the static library <target> of the stubs.
enable_language(ASM)

function(quorvel_lazy_library target soname file)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  string(MAKE_C_IDENTIFIER ${target} name)
  set(out ${CMAKE_BINARY_DIR}/lazy/${target}.S)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lazy
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${file} -DSONAME=${soname} -DNAME=${name} -DOUT=${out}
            -P ${CMAKE_SOURCE_DIR}/cmake/LazyLibraryStubs.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/LazyLibraryStubs.cmake ${ARG_DEPENDS}
    COMMENT "Stubs that load ${soname} when it is first used"
    VERBATIM)
  add_library(${target} STATIC ${out})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  # The loader: quorvel_lazy_resolve in src/Platform/LazyLibrary.cpp.
  quorvel_target_of(Platform platform_lib)
  target_link_libraries(${target} PUBLIC ${platform_lib})
endfunction()

# The same for a library of the system, found by its link name ("tesseract"); its soname is read
# from the file, so the stubs load the version the build saw.
function(quorvel_lazy_system_library target name)
  find_library(QUORVEL_LAZY_${name}_FILE NAMES ${name} REQUIRED)
  execute_process(COMMAND readelf -d ${QUORVEL_LAZY_${name}_FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
    message(FATAL_ERROR "cannot read the soname of ${QUORVEL_LAZY_${name}_FILE}")
  endif()
  quorvel_lazy_library(${target} ${CMAKE_MATCH_1} ${QUORVEL_LAZY_${name}_FILE})
endfunction()
