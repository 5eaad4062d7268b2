# The assistant's relay token comes from OpenSSL's random generator (libcrypto).
quorvel_target_of(Assistant lib)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(${lib} PUBLIC OpenSSL::Crypto)
