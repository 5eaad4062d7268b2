# The generator and the recogniser: the subtitles layer and those below it, no screens.
quorvel_target_of(Subtitles BENCH_LINK)
