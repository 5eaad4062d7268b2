# Source files compiled alone in unity builds (cmake/QuorvelUnity.cmake): each defines a name at
# file scope that another file of its target defines too. `scripts/unity-check BUILD_DIR` lists
# them; paths from the top of the tree.
# Also here: the text helper's files. Their `using namespace TextAccessibilityShared` at file
# scope reaches every file after them in a group, and which files those are follows from the
# names of the target's files: a helper there named as one of the namespace's (`log`) clashes
# with it, or quietly loses to it in a call.
set(QUORVEL_UNITY_ALONE
  src/Assistant/AgentService.cpp
  src/Assistant/AgentServiceModel.cpp
  src/Assistant/AgentServiceSelection.cpp
  src/AutoComplete/ContextCaptureCaret.cpp
  src/Dictation/DictationEngine.cpp
  src/Dictation/DictationEngineDelivery.cpp
  src/Dictation/ParakeetSTTEngine.cpp
  src/Documents/Library/DocumentManager.cpp
  src/Meetings/MeetingPipeline.cpp
  src/Meetings/MeetingReprocessing.cpp
  src/Meetings/MeetingStorage.cpp
  src/Meetings/MeetingSummarizer.cpp
  src/Models/LlamaDecodeThread.cpp
  src/Models/LlamaModelGeneration.cpp
  src/Models/ModelDownloadCoordinator.cpp
  src/Platform/AtSpiAccess.cpp
  src/Platform/AtSpiFieldRead.cpp
  src/Platform/KWinFakeInputKeyboard.cpp
  src/Platform/WaylandVirtualKeyboard.cpp
  src/Speech/KokoroTTSEngine.cpp
  src/Speech/Qwen3ModelCache.cpp
  src/Speech/VoiceCloneTTSEngine.cpp
  src/Study/StudyAIService.cpp
  src/Subtitles/LiveSubtitleEngine.cpp
  src/System/BrowserURLDetector.cpp
  src/System/CommandModeHandler.cpp
  src/System/HotkeyManager.cpp
  src/System/TextAccessibilityCaret.cpp
  src/System/TextAccessibilityHelper.cpp
  src/System/TextAccessibilitySelection.cpp
  src/System/TextAccessibilitySurrounding.cpp
  src/UI/Assistant/SelectionPopupView.cpp
  src/UI/Documents/DocumentLibraryView.cpp
  src/UI/Documents/DocumentReaderSheets.cpp
  src/UI/Documents/DocumentReaderView.cpp
  src/UI/MainWindow/DictationFileMode.cpp
  src/UI/MainWindow/Library/LibraryListView.cpp
  src/UI/MainWindow/Library/LibraryMetadataManager.cpp
  src/UI/MainWindow/Snippets/SnippetEditorSheets.cpp
  src/UI/MainWindow/VoiceDesignView.cpp
  src/UI/Meetings/MeetingDetailView.cpp
  src/UI/Meetings/MeetingExportSheet.cpp
  src/UI/ModelManagement/LLMModelSelectorView.cpp
  src/UI/ModelManagement/ModelDownloadView.cpp
  src/UI/ModelManagement/ModelsRedesignView.cpp
  src/UI/Notes/NoteDetailPlayback.cpp
  src/UI/Notes/NoteDetailSummary.cpp
  src/UI/Notes/NoteDetailView.cpp
  src/UI/Notes/NotesView.cpp
  src/UI/Settings/CategoryItems.cpp
  src/UI/Settings/CustomPromptsSettingsTab.cpp
  tests/Assistant/AssistantMemoryTest.cpp
  tests/Assistant/AssistantStoresTest.cpp
  tests/Assistant/WorkJournalSamplerTest.cpp
  tests/Assistant/WorkJournalStoreTest.cpp
  tests/Canvas/CanvasImportTest.cpp
  tests/Canvas/CanvasViewModelTest.cpp
  tests/Dictation/DictationOverlayTest.cpp
  tests/Dictation/NemotronEngineTest.cpp
  tests/Dictation/ParakeetEngineTest.cpp
  tests/Documents/BinaryParsersTest.cpp
  tests/Documents/DocumentFixtures.cpp
  tests/Documents/ReaderEngineTest.cpp
  tests/Documents/ReadingAudioTest.cpp
  tests/LibraryTabs/ProjectsTabTest.cpp
  tests/Models/LlamaContainerCacheTest.cpp
  tests/Models/ModelDownloadCoordinatorTest.cpp
  tests/Study/CanvasRecordsTest.cpp
  tests/TextProcessing/SpokenNumbersGeneratedTest.cpp
  tests/UI/AutoCompleteViewTest.cpp
  # X11 files whose headers, after another X11 file of the group, meet X11's macros (Bool in
  # SettingsStore::Type, ...): the rest of their target's X11 files are alone with them.
  tests/App/AgentEndToEndTest.cpp
  tests/App/AppStateDesktopTest.cpp
  tests/App/DictationEndToEndTest.cpp
  tests/App/ImageGeneratorPanelTest.cpp
  tests/System/CommandModeHandlerTest.cpp
  tests/System/DictationContextManagerTest.cpp
  tests/System/HotkeyX11Test.cpp
  tests/System/TextAccessibilityHelperTest.cpp
  tests/System/TextInjectionServiceTest.cpp
  tests/UIAssistant/SelectionPopupTest.cpp
  tests/UIAssistant/WorkJournalWindowTest.cpp
)
