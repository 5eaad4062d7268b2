# The local WebSocket server that the relay program and local clients talk to.
find_package(Qt6 REQUIRED COMPONENTS WebSockets)
target_link_libraries(quorvel_core PUBLIC Qt6::WebSockets)
