# The tabs offscreen; the desktop cases (the default app, the file manager on the private bus,
# speech into the null sink, the screenshots) apart, holding the locks of what they use.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-LibraryDesktop.*:LibraryScreenshots.*:LibraryDictationEndToEnd.*" LABELS "unit")
