# The process scan of the meeting-app watch: the platform layer alone.
quorvel_target_of(Platform BENCH_LINK)
