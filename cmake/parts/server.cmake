# The local WebSocket server that the relay program and local clients talk to.
quorvel_target_of(Server lib)
find_package(Qt6 REQUIRED COMPONENTS WebSockets)
target_link_libraries(${lib} PUBLIC Qt6::WebSockets)
