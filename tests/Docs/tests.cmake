# The README's and docs/' files, make targets and command options all exist.
add_test(NAME DocsNameWhatExists COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check-docs.py ${CMAKE_SOURCE_DIR})
set_tests_properties(DocsNameWhatExists PROPERTIES TIMEOUT 60 LABELS unit)
