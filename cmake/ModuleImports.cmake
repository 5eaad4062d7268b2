# What a module the app loads at run time (the diagram canvas's web host) takes from the app: the
# symbols it leaves undefined. Written as two files for the app's link: a dynamic list (the app
# exports those of them it defines, and only those) and linker options that pull their
# definitions out of the app's static libraries even where the app itself does not call them.
#
#   cmake -DMODULE=<file.so> -DOUT=<prefix> -P ModuleImports.cmake   -> <prefix>.dynamic, <prefix>.undefined
execute_process(COMMAND nm -u --format=posix ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(dynamic "{\n")
set(undefined "")
foreach(line ${lines})
  # Strong references only: the weak ones are the toolchain's own hooks (profiling, transactions).
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_.$]*)(@[^ ]*)? U ")
    set(name ${CMAKE_MATCH_1})
    string(APPEND dynamic "  ${name};\n")
    string(APPEND undefined "--undefined=${name}\n")
  endif()
endforeach()
string(APPEND dynamic "};\n")
foreach(kind dynamic undefined)
  set(file ${OUT}.${kind})
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL "${${kind}}") # unchanged: the app is not linked again for nothing
    file(WRITE ${file} "${${kind}}")
  endif()
endforeach()
