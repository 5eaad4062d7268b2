# The text pipeline: the text-processing layer and those below it, not the whole app. The 150
# dictated sentences come from the written-forms table of the tests.
quorvel_target_of(TextProcessing BENCH_LINK)
target_compile_definitions(${BENCH_TARGET} PRIVATE QUORVEL_WRITTEN_FORMS="${CMAKE_SOURCE_DIR}/tests/fixtures/text/written-forms.tsv")
