find_package(Qt6 REQUIRED COMPONENTS WebSockets)
target_link_libraries(quorvel-test-ws-listener PRIVATE Qt6::WebSockets)
