# The relay program: its code in a library of its own (the tests link it too), the program
# being main.cpp alone. Qt Core, Network, WebSockets and D-Bus; no app code.
find_package(Qt6 REQUIRED COMPONENTS WebSockets)
set(QUORVEL_RELAY_LIB_SOURCES ${RELAY_SOURCES})
list(FILTER QUORVEL_RELAY_LIB_SOURCES EXCLUDE REGEX "/src/Relay/main\\.cpp$")
file(GLOB QUORVEL_RELAY_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/Relay/*.h)
# The one file of the app the relay builds as its own source: the kernel's socket owner lookup,
# self-contained (it includes nothing else of the app).
list(APPEND QUORVEL_RELAY_LIB_SOURCES ${CMAKE_SOURCE_DIR}/src/Platform/SocketOwner.cpp ${CMAKE_SOURCE_DIR}/src/Platform/SocketOwner.h)
add_library(quorvel_relay STATIC ${QUORVEL_RELAY_LIB_SOURCES} ${QUORVEL_RELAY_HEADERS})
target_include_directories(quorvel_relay PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvel_relay PUBLIC Qt6::Core Qt6::Network Qt6::WebSockets Qt6::DBus)
set_property(TARGET quorvel-mcp-server PROPERTY SOURCES ${CMAKE_SOURCE_DIR}/src/Relay/main.cpp)
target_link_libraries(quorvel-mcp-server PRIVATE quorvel_relay)
