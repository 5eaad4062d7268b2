# The assistant's relay token comes from OpenSSL's random generator (libcrypto).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(quorvel_core PUBLIC OpenSSL::Crypto)
