# The signal chain's benchmark: prints the real-time factor of processBlock beside its peers (JUCE's
# chorus, and Calf MultiChorus through JUCE's LV2 hosting, which only this program compiles in).
# ctest runs it on a fraction of a second of audio: it must finish in time, with the plug-in's output
# finite and in agreement with the reference's.
add_executable (PendriftBenchmark
    "${PROJECT_SOURCE_DIR}/bench/SignalChainBenchmark.cpp"
    "${PROJECT_SOURCE_DIR}/bench/Lv2PluginLoader.cpp"
    "${PROJECT_SOURCE_DIR}/bench/Lv2SupportLibraries.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/ReferenceProcessor.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/TemporaryHome.cpp")
# JUCE's bundled copies of lilv, serd and sord warn under this compiler's format checks.
set_source_files_properties ("${PROJECT_SOURCE_DIR}/bench/Lv2SupportLibraries.cpp" PROPERTIES COMPILE_OPTIONS -w)
target_link_libraries (PendriftBenchmark PRIVATE Pendrift)
target_include_directories (PendriftBenchmark PRIVATE
    "${PROJECT_SOURCE_DIR}/tests"
    $<TARGET_PROPERTY:Pendrift,INCLUDE_DIRECTORIES>)
target_compile_definitions (PendriftBenchmark PRIVATE $<TARGET_PROPERTY:Pendrift,COMPILE_DEFINITIONS>)

add_test (NAME bench.signalChainRuns COMMAND PendriftBenchmark --quick)
set_tests_properties (bench.signalChainRuns PROPERTIES TIMEOUT 300)

# Figures for the engine (page-to-first-message time, memory of the helper's processes): printed,
# not tested. Run build/test/PendriftEngineBenchmark under an X display.
add_executable (PendriftEngineBenchmark
    "${PROJECT_SOURCE_DIR}/bench/BrowserEngineBenchmark.cpp"
    ${PENDRIFT_ENGINE_TEST_HELPERS})
target_link_libraries (PendriftEngineBenchmark PRIVATE Pendrift)
target_include_directories (PendriftEngineBenchmark PRIVATE
    "${PROJECT_SOURCE_DIR}/tests"
    $<TARGET_PROPERTY:Pendrift,INCLUDE_DIRECTORIES>)
target_compile_definitions (PendriftEngineBenchmark PRIVATE $<TARGET_PROPERTY:Pendrift,COMPILE_DEFINITIONS>)
add_dependencies (PendriftEngineBenchmark PendriftBrowserHelper)

# What host automation costs the editor's page: messages reaching the page, CPU and memory of the
# helper and WebKit's web process, with the test bundle's editor open. Printed, not tested. Run
# build/test/PendriftPageUpdatesBenchmark_artefacts/Release/PendriftPageUpdatesBenchmark under an X display.
juce_add_console_app (PendriftPageUpdatesBenchmark PRODUCT_NAME "PendriftPageUpdatesBenchmark")
target_sources (PendriftPageUpdatesBenchmark PRIVATE
    "${PROJECT_SOURCE_DIR}/bench/PageUpdatesBenchmark.cpp"
    "${PROJECT_SOURCE_DIR}/tests/e2e/HostedEditor.cpp"
    "${PROJECT_SOURCE_DIR}/tests/e2e/helper/ScriptSocketClient.cpp"
    "${PROJECT_SOURCE_DIR}/tests/host/HostedPlugin.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/ProcessTable.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/TemporaryHome.cpp"
    "${PROJECT_SOURCE_DIR}/source/webview/HelperPipe.cpp")
target_include_directories (PendriftPageUpdatesBenchmark PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/source")
target_compile_definitions (PendriftPageUpdatesBenchmark PRIVATE
    ${PENDRIFT_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1
    PENDRIFT_VST3_BUNDLE="${PENDRIFT_TEST_VST3_BUNDLE}"
    PENDRIFT_ARTEFACTS_DIR="${PROJECT_BINARY_DIR}/artefacts")
# The hosted editor's waits report what they saw as gtest assertion results.
target_link_libraries (PendriftPageUpdatesBenchmark PRIVATE
    juce::juce_audio_processors
    juce::juce_gui_extra
    juce::juce_recommended_config_flags
    GTest::gtest)
add_dependencies (PendriftPageUpdatesBenchmark PendriftTestBundle)
