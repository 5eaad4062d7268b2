# The meeting pipeline and the recognisers: the meetings layer and those below it, no screens.
quorvel_target_of(Meetings BENCH_LINK)
