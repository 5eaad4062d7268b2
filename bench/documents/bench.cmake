# The audio export's fresh process is a program of its own (export_child.cxx), linking what the
# export uses (the documents layer and the layers below it), not the bench's PDF writer and
# importer.
quorvel_target_of(Documents documents_layer)
add_executable(bench_documents_export ${CMAKE_CURRENT_LIST_DIR}/export_child.cxx)
target_link_libraries(bench_documents_export PRIVATE ${documents_layer})
set_target_properties(bench_documents_export PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(${BENCH_TARGET} bench_documents_export)
