# The highlighted transcript: the screens layer and those below it, not the whole app.
quorvel_target_of(UI/Notes BENCH_LINK)
