# The assistant's relay token comes from OpenSSL's random generator (libcrypto).
quorvel_target_of(Assistant lib)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(${lib} PUBLIC OpenSSL::Crypto)

# The runner of spoken shell commands and extension tools (src/Assistant/ShellRunner): a small
# program beside the app that ends everything a command started when the command ends. Plain
# C++, no Qt, so that it starts at once.
add_executable(quorvel-shell-runner ${CMAKE_SOURCE_DIR}/src/Assistant/ShellRunner/ShellRunner.cpp)
target_compile_options(quorvel-shell-runner PRIVATE -Wall -Wextra)
set_target_properties(quorvel-shell-runner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(${lib} quorvel-shell-runner)
