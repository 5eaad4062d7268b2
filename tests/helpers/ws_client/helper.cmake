find_package(Qt6 REQUIRED COMPONENTS WebSockets)
target_link_libraries(quorvel-test-ws-client PRIVATE Qt6::WebSockets)
