# Store, policy, relay and dispatcher tests run anywhere; the ones that open files with the
# desktop's default apps, drive another app's text or read another app's clipboard run in test
# sessions of their own, and so does the journal key's test, which owns the session bus's Secret
# Service name while it runs.
set(ASSISTANT_DESKTOP_TESTS "AssistantDeliveryDesktop.*:JournalProbeDesktop.*:AgentFilesDesktop.*")
set(ASSISTANT_KEYRING_TESTS "JournalKeyring.*")
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit
  ENVIRONMENT "GTEST_FILTER=-${ASSISTANT_DESKTOP_TESTS}:${ASSISTANT_KEYRING_TESTS}:JournalKeyPeer.*:AgentMode.*")
add_test(NAME AssistantDesktop COMMAND ${TEST_TARGET} --gtest_filter=${ASSISTANT_DESKTOP_TESTS})
set_tests_properties(AssistantDesktop PROPERTIES LABELS desktop TIMEOUT 300 QUORVEL_SERVICES "display;clipboard"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
add_test(NAME AssistantKeyring COMMAND ${TEST_TARGET} --gtest_filter=${ASSISTANT_KEYRING_TESTS})
set_tests_properties(AssistantKeyring PROPERTIES LABELS desktop TIMEOUT 120 QUORVEL_SERVICES bus)
# A Secret Service of the test's own that never answers, then goes away: in a process of its
# own, so libsecret's shared connection to the service starts fresh.
add_test(NAME AssistantKeyringPeer COMMAND ${TEST_TARGET} --gtest_filter=JournalKeyPeer.*)
set_tests_properties(AssistantKeyringPeer PROPERTIES LABELS desktop TIMEOUT 180 QUORVEL_SERVICES bus)
# Agent mode: the tiny test models, and the desktop's default handlers in a private XDG folder.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models)
add_dependencies(${TEST_TARGET} quorvel-test-llama-gguf)
# Agent mode end to end: the tiny model generates for each request (slow), so it runs apart.
add_test(NAME AgentMode COMMAND ${TEST_TARGET} --gtest_filter=AgentMode.*)
set_tests_properties(AgentMode PROPERTIES LABELS e2e TIMEOUT 900)
