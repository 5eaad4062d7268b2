# Which processor the runtimes a build links were built for, and the package's choice of them:
# the runtime cache's own builds are seen as built for this machine's CPU, a build for
# x86-64-v3 as that level, one with AVX-512 as beyond it; a package build takes only runtimes
# built for x86-64-v3 and stops on this machine's own.
#
#   cmake -DDEPS=<quorvel-deps.cmake> -DSOURCE=<source dir> -P runtime-level.cmake
#   cmake -DSELECT=1 -DLLAMA=<prefix> -DWHISPER=<prefix> -DSOURCE=<source dir> -P runtime-level.cmake
#     (the package's choice alone: prints the prefixes it links, or stops)
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/cmake/RuntimeLevel.cmake)

if(SELECT)
  set(QUORVEL_LLAMA_PORTABLE_PREFIX ${LLAMA})
  set(QUORVEL_WHISPER_PORTABLE_PREFIX ${WHISPER})
  quorvel_select_runtimes(ON)
  message("links ${QUORVEL_LLAMA_PREFIX} ${QUORVEL_WHISPER_PREFIX}")
  return()
endif()

include(${DEPS})
set(fixtures ${SOURCE}/tests/fixtures/runtime-level)
# A build that also turned AVX-512 on: the x86-64-v3 build's options with that one changed.
set(avx512 ${CMAKE_CURRENT_BINARY_DIR}/runtime-level-avx512)
file(READ ${fixtures}/x86-64-v3/lib/cmake/ggml/ggml-config.cmake options)
string(REPLACE "set(GGML_AVX512 \"OFF\")" "set(GGML_AVX512 \"ON\")" options "${options}")
file(WRITE ${avx512}/lib/cmake/ggml/ggml-config.cmake "${options}")
set(failures 0)
macro(expect_level prefix expected what)
  quorvel_runtime_level("${prefix}" level)
  if(NOT level STREQUAL "${expected}")
    message(SEND_ERROR "${what} (${prefix}): built for '${level}', expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

expect_level("${QUORVEL_LLAMA_PREFIX}" native "the runtime cache's llama.cpp")
expect_level("${QUORVEL_WHISPER_PREFIX}" native "the runtime cache's whisper.cpp")
expect_level("${fixtures}/x86-64-v3" x86-64-v3 "a build for x86-64-v3")
expect_level("${avx512}" other "a build with AVX-512")
expect_level("${fixtures}/none" unknown "a folder without a ggml build")
# Once `make package` has built them, the cache's portable builds are of that level too.
if(QUORVEL_LLAMA_PORTABLE_PREFIX)
  expect_level("${QUORVEL_LLAMA_PORTABLE_PREFIX}" x86-64-v3 "the packaged llama.cpp")
endif()
if(QUORVEL_WHISPER_PORTABLE_PREFIX)
  expect_level("${QUORVEL_WHISPER_PORTABLE_PREFIX}" x86-64-v3 "the packaged whisper.cpp")
endif()

# The package build's choice, as a configuration of its own would make it.
function(select llama whisper out_code out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSELECT=1 -DLLAMA=${llama} -DWHISPER=${whisper} -DSOURCE=${SOURCE}
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}") # CMake wraps its messages
  set(${out_code} ${code} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()
select("${fixtures}/x86-64-v3" "${fixtures}/x86-64-v3" code text)
if(NOT code EQUAL 0 OR NOT text MATCHES "links ${fixtures}/x86-64-v3 ${fixtures}/x86-64-v3")
  message(SEND_ERROR "a package of x86-64-v3 runtimes was not made from them: ${text}")
  math(EXPR failures "${failures} + 1")
endif()
select("${QUORVEL_LLAMA_PREFIX}" "${fixtures}/x86-64-v3" code text)
if(code EQUAL 0 OR NOT text MATCHES "built for 'native', not x86-64-v3: a package of it could stop with an illegal instruction")
  message(SEND_ERROR "a package took the llama.cpp built for this CPU: ${text}")
  math(EXPR failures "${failures} + 1")
endif()
select("${fixtures}/x86-64-v3" "${avx512}" code text)
if(code EQUAL 0 OR NOT text MATCHES "built for 'other'")
  message(SEND_ERROR "a package took a whisper.cpp with AVX-512: ${text}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
message("the runtimes' levels and the package's choice hold")
