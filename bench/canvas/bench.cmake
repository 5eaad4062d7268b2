# The diagram editor's web host, with the Excalidraw bundle the build copies beside it.
target_link_libraries(${BENCH_TARGET} PRIVATE quorvel_canvasweb)
