# The processor level a runtime's ggml was built for, read from the options its build recorded
# (lib/cmake/ggml/ggml-config.cmake), and the choice of the runtimes a build links and ships.
#
# The runtime cache's llama.cpp and whisper.cpp are built for this machine's CPU (GGML_NATIVE):
# right for `make run` and `make test`, which run here, and wrong for a package, which may run on
# any x86-64 processor. `make package` builds with QUORVEL_PORTABLE_RUNTIMES, which takes the
# builds that scripts/setup made for QUORVEL_PORTABLE_LEVEL (x86-64-v3: AVX2, FMA, F16C, BMI2)
# and refuses any that is not.

set(QUORVEL_PORTABLE_LEVEL x86-64-v3)

# PREFIX OUT: "native" (built for the build machine's CPU), "x86-64-v3" (that level and nothing
# beyond it), "other" (any other choice of instructions), or "unknown" (no recorded options).
function(quorvel_runtime_level prefix out)
  set(config ${prefix}/lib/cmake/ggml/ggml-config.cmake)
  if(NOT EXISTS ${config})
    set(${out} unknown PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${config} lines REGEX "^set\\(GGML_[A-Z0-9_]+ \"(ON|OFF)\"\\)$")
  set(on "")
  foreach(line ${lines})
    if(line MATCHES "^set\\((GGML_[A-Z0-9_]+) \"ON\"\\)$")
      list(APPEND on ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(GGML_NATIVE IN_LIST on)
    set(${out} native PARENT_SCOPE)
    return()
  endif()
  set(level x86-64-v3)
  foreach(needed GGML_SSE42 GGML_AVX GGML_AVX2 GGML_BMI2 GGML_FMA GGML_F16C)
    if(NOT needed IN_LIST on)
      set(level other)
    endif()
  endforeach()
  foreach(beyond GGML_AVX_VNNI GGML_AVX512 GGML_AVX512_VBMI GGML_AVX512_VNNI GGML_AVX512_BF16 GGML_AMX_TILE GGML_AMX_INT8 GGML_AMX_BF16)
    if(beyond IN_LIST on)
      set(level other)
    endif()
  endforeach()
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# PORTABLE: when true, QUORVEL_LLAMA_PREFIX and QUORVEL_WHISPER_PREFIX become the portable
# builds (QUORVEL_*_PORTABLE_PREFIX, from `scripts/setup package-runtimes`), each checked to be
# built for QUORVEL_PORTABLE_LEVEL; a missing or other build stops the configuration.
macro(quorvel_select_runtimes portable)
  if(${portable})
    foreach(runtime LLAMA WHISPER)
      set(_prefix "${QUORVEL_${runtime}_PORTABLE_PREFIX}")
      if(NOT _prefix)
        message(FATAL_ERROR "The portable ${runtime} runtime is missing: run scripts/setup package-runtimes")
      endif()
      quorvel_runtime_level("${_prefix}" _level)
      if(NOT _level STREQUAL QUORVEL_PORTABLE_LEVEL)
        message(FATAL_ERROR "The ${runtime} runtime in ${_prefix} is built for '${_level}', not ${QUORVEL_PORTABLE_LEVEL}: a package of it could stop with an illegal instruction on another processor")
      endif()
      set(QUORVEL_${runtime}_PREFIX "${_prefix}")
    endforeach()
    unset(_prefix)
    unset(_level)
  endif()
endmacro()
