# The app itself is what is watched: it is built with the benches. The watcher needs Qt Core only.
add_dependencies(${BENCH_TARGET} quorvel)
set(BENCH_LINK Qt6::Core)
