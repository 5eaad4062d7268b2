# The document import against pandoc: the documents layer and those below it, no screens.
quorvel_target_of(Documents BENCH_LINK)
