# "Stream Speech" in the Read Aloud tab: the screens layer and those below it, not the whole app.
quorvel_target_of(UI/MainWindow BENCH_LINK)
