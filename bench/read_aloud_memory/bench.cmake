# The reading path of the app (the read-aloud engine with the system voice) is in the speech
# services' layer; the reference is the espeak-ng program on PATH.
quorvel_target_of(Speech BENCH_LINK)
