enable_testing()
include (GoogleTest)

find_package (GTest CONFIG REQUIRED)

# A main that gives each test process a fresh HOME and runs JUCE's message thread on the main
# thread; compiled into each test program with that program's JUCE settings.
set (PENDRIFT_TEST_MAIN
    "${PROJECT_SOURCE_DIR}/tests/helpers/TestMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/TemporaryHome.cpp")

# Unit tests link the plug-in's shared code and reuse its compiled JUCE modules.
file (GLOB PENDRIFT_UNIT_TESTS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/unit/*.cpp")
add_executable (PendriftTests ${PENDRIFT_UNIT_TESTS} ${PENDRIFT_TEST_MAIN}
    "${PROJECT_SOURCE_DIR}/tests/helpers/HostileInputs.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/RealTimeWatch.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/ReferenceProcessor.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/TestBrowserEngine.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/ZenityStub.cpp")
target_link_libraries (PendriftTests PRIVATE Pendrift GTest::gtest GTest::gmock)
target_include_directories (PendriftTests PRIVATE
    "${PROJECT_SOURCE_DIR}/tests"
    $<TARGET_PROPERTY:Pendrift,INCLUDE_DIRECTORIES>)
target_compile_definitions (PendriftTests PRIVATE $<TARGET_PROPERTY:Pendrift,COMPILE_DEFINITIONS>
    PENDRIFT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests (PendriftTests DISCOVERY_TIMEOUT 60)

# The end-to-end tests read the page through a script socket that only a test build of the browser
# helper opens. They load a copy of the bundle with that helper in place of the shipped one, which
# has no such way in.
add_executable (PendriftTestBrowserHelper
    "${PROJECT_SOURCE_DIR}/tests/e2e/helper/TestBrowserHelperMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/e2e/helper/ScriptSocket.cpp")
target_include_directories (PendriftTestBrowserHelper PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries (PendriftTestBrowserHelper PRIVATE PendriftBrowserHelperCore)
set_target_properties (PendriftTestBrowserHelper PROPERTIES
    OUTPUT_NAME PendriftBrowserHelper
    RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/test-helper")

set (PENDRIFT_TEST_VST3_BUNDLE "${PROJECT_BINARY_DIR}/test-bundle/Pendrift.vst3")
set (PENDRIFT_TEST_BUNDLE_STAMP "${PROJECT_BINARY_DIR}/test-bundle/copied.stamp")
add_custom_command (OUTPUT "${PENDRIFT_TEST_BUNDLE_STAMP}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${PENDRIFT_VST3_BUNDLE}" "${PENDRIFT_TEST_VST3_BUNDLE}"
    COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:PendriftTestBrowserHelper>"
            "${PENDRIFT_TEST_VST3_BUNDLE}/Contents/x86_64-linux/"
    COMMAND "${CMAKE_COMMAND}" -E touch "${PENDRIFT_TEST_BUNDLE_STAMP}"
    DEPENDS "$<TARGET_FILE:Pendrift_VST3>" "$<TARGET_FILE:PendriftTestBrowserHelper>"
    VERBATIM)
add_custom_target (PendriftTestBundle ALL DEPENDS "${PENDRIFT_TEST_BUNDLE_STAMP}")
add_dependencies (PendriftTestBundle PendriftBundle PendriftTestBrowserHelper)

# The host tests load the built bundle the way a DAW does, through JUCE's VST3 hosting.
file (GLOB PENDRIFT_HOST_TESTS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/host/*.cpp")
juce_add_console_app (PendriftHostTests PRODUCT_NAME "PendriftHostTests")
target_sources (PendriftHostTests PRIVATE ${PENDRIFT_HOST_TESTS} ${PENDRIFT_TEST_MAIN}
    "${PROJECT_SOURCE_DIR}/tests/helpers/HostileInputs.cpp")
# The parameter IDs are the only plug-in header a host test reads.
target_include_directories (PendriftHostTests PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/source")
target_compile_definitions (PendriftHostTests PRIVATE
    ${PENDRIFT_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1
    PENDRIFT_VST3_BUNDLE="${PENDRIFT_VST3_BUNDLE}"
    PENDRIFT_TEST_BROWSER_HELPER="$<TARGET_FILE:PendriftTestBrowserHelper>")
target_link_libraries (PendriftHostTests PRIVATE
    juce::juce_audio_processors
    juce::juce_gui_extra
    juce::juce_recommended_config_flags
    GTest::gtest)
add_dependencies (PendriftHostTests PendriftBundle PendriftTestBrowserHelper)
gtest_discover_tests (PendriftHostTests DISCOVERY_TIMEOUT 60)

# Page and page-library tests: each tests/web/*.test.mjs file runs in headless Chromium under node's
# own test runner.
find_program (PENDRIFT_NODE node REQUIRED)
# The unit tests run the injected script, as the browser component builds it, in node.
target_compile_definitions (PendriftTests PRIVATE PENDRIFT_NODE="${PENDRIFT_NODE}")
file (GLOB PENDRIFT_WEB_TESTS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/web/*.test.mjs")
foreach (test_file IN LISTS PENDRIFT_WEB_TESTS)
    get_filename_component (test_name "${test_file}" NAME_WE)
    add_test (NAME "web.${test_name}" COMMAND "${PENDRIFT_NODE}" --test "${test_file}"
              WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
endforeach()

# The browser engine's tests start the real helper under an X display (scripts/test starts Xvfb)
# and find it next to themselves, as the plug-in finds it next to its library.
file (GLOB PENDRIFT_ENGINE_TESTS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/engine/*.cpp")
set (PENDRIFT_ENGINE_TEST_HELPERS
    "${PROJECT_SOURCE_DIR}/tests/helpers/TestPageClient.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/ProcessTable.cpp"
    "${PROJECT_SOURCE_DIR}/tests/e2e/helper/ScriptSocketClient.cpp")
add_executable (PendriftEngineTests ${PENDRIFT_ENGINE_TESTS} ${PENDRIFT_ENGINE_TEST_HELPERS} ${PENDRIFT_TEST_MAIN})
target_link_libraries (PendriftEngineTests PRIVATE Pendrift GTest::gtest)
target_include_directories (PendriftEngineTests PRIVATE
    "${PROJECT_SOURCE_DIR}/tests"
    $<TARGET_PROPERTY:Pendrift,INCLUDE_DIRECTORIES>)
target_compile_definitions (PendriftEngineTests PRIVATE
    $<TARGET_PROPERTY:Pendrift,COMPILE_DEFINITIONS>
    PENDRIFT_ARTEFACTS_DIR="${PROJECT_BINARY_DIR}/artefacts"
    PENDRIFT_TEST_BROWSER_HELPER="$<TARGET_FILE:PendriftTestBrowserHelper>")
# Tests that look inside the helper start its test build, which answers on a script socket.
add_dependencies (PendriftEngineTests PendriftBrowserHelper PendriftTestBrowserHelper)
# Each of these starts WebKit's three processes: counting each as four of ctest's slots keeps a
# parallel run from starving them past their time limits.
gtest_discover_tests (PendriftEngineTests TEST_FILTER "-EngineInputTest.*" DISCOVERY_TIMEOUT 60
                      PROPERTIES TIMEOUT 120 PROCESSORS 4)
# Real pointer clicks and key presses go to whichever window is on top or focused.
gtest_discover_tests (PendriftEngineTests TEST_FILTER "EngineInputTest.*" DISCOVERY_TIMEOUT 60
                      PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# Fuzz runs of about half a minute each, on the targets of the clang build that scripts/test makes
# (cmake/Fuzz.cmake); skipped when this tree was configured without that build. The number of inputs
# and the seed are fixed, and tests/fuzz/run-fuzzer keeps anything else from steering the run, so every
# run tries the same ones.
function (pendrift_add_fuzz_test target_name runs)
    string (TOLOWER "${target_name}" kind)
    add_test (NAME "fuzz.${kind}"
              COMMAND "${PROJECT_SOURCE_DIR}/tests/fuzz/run-fuzzer"
                      "${PENDRIFT_FUZZ_BUILD_DIR}/Pendrift${target_name}Fuzzer"
                      "${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/${kind}" ${runs} 120)
    set_tests_properties ("fuzz.${kind}" PROPERTIES TIMEOUT 300)
endfunction()

if (PENDRIFT_FUZZ_BUILD_DIR)
    pendrift_add_fuzz_test (State 30000)
    pendrift_add_fuzz_test (Preset 20000)
    # Each input to the guards' targets is tried again followed by a nest of thousands of levels.
    pendrift_add_fuzz_test (JsonGuard 12000)
    pendrift_add_fuzz_test (StateScan 60000)
endif()

# End to end: the test bundle in a host window under X, its editor showing the real page through
# the browser helper. Tests that drive the real pointer run alone; the others take turns at their
# corner of the screen.
file (GLOB PENDRIFT_E2E_TESTS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/e2e/*.cpp")
juce_add_console_app (PendriftEndToEndTests PRODUCT_NAME "PendriftEndToEndTests")
target_sources (PendriftEndToEndTests PRIVATE ${PENDRIFT_E2E_TESTS} ${PENDRIFT_TEST_MAIN}
    "${PROJECT_SOURCE_DIR}/tests/host/HostedPlugin.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/HostileInputs.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/ProcessTable.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/ZenityStub.cpp"
    "${PROJECT_SOURCE_DIR}/tests/e2e/helper/ScriptSocketClient.cpp"
    "${PROJECT_SOURCE_DIR}/source/webview/HelperPipe.cpp")
target_include_directories (PendriftEndToEndTests PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/source")
target_compile_definitions (PendriftEndToEndTests PRIVATE
    ${PENDRIFT_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1
    PENDRIFT_VST3_BUNDLE="${PENDRIFT_TEST_VST3_BUNDLE}"
    PENDRIFT_ARTEFACTS_DIR="${PROJECT_BINARY_DIR}/artefacts")
target_link_libraries (PendriftEndToEndTests PRIVATE
    juce::juce_audio_processors
    juce::juce_gui_extra
    juce::juce_recommended_config_flags
    GTest::gtest)
add_dependencies (PendriftEndToEndTests PendriftTestBundle)
gtest_discover_tests (PendriftEndToEndTests TEST_FILTER "EndToEnd.*" DISCOVERY_TIMEOUT 60
                      PROPERTIES TIMEOUT 180 RESOURCE_LOCK pendrift_e2e_screen)
gtest_discover_tests (PendriftEndToEndTests TEST_FILTER "EndToEndInput.*" DISCOVERY_TIMEOUT 60
                      PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# The two validators that plug-in vendors and hosts use, on the built bundle. They are prebuilt
# beside the repository, never inside it; a clone without them reports both as skipped.
set (PENDRIFT_VALIDATORS_DIR "${PROJECT_SOURCE_DIR}/../shared/tools/validators")
foreach (validator IN ITEMS steinberg pluginval)
    add_test (NAME "validator.${validator}"
              COMMAND "${PROJECT_SOURCE_DIR}/tests/validators/run-validator" ${validator}
                      "${PENDRIFT_VST3_BUNDLE}" "${PENDRIFT_VALIDATORS_DIR}")
    set_tests_properties ("validator.${validator}" PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
set_tests_properties (validator.steinberg PROPERTIES TIMEOUT 120)
# pluginval opens the editor, with WebKit's processes behind it, several times and processes at
# every sample rate and block size; its windows share the screen with the end-to-end tests, so it
# takes turns with them.
set_tests_properties (validator.pluginval PROPERTIES TIMEOUT 600 PROCESSORS 4 RESOURCE_LOCK pendrift_e2e_screen)

# The processor as a strict host drives it: here as built, and in the sanitizer trees that scripts/test
# makes (AddressSanitizer with UndefinedBehaviorSanitizer in the fuzz tree, ThreadSanitizer in its own),
# where any report ends the run with an error.
include ("${CMAKE_CURRENT_LIST_DIR}/Validation.cmake")
gtest_discover_tests (PendriftValidationTests DISCOVERY_TIMEOUT 60)

if (PENDRIFT_FUZZ_BUILD_DIR)
    add_test (NAME sanitizers.addressAndUndefined COMMAND "${PENDRIFT_FUZZ_BUILD_DIR}/PendriftValidationTests")
    # The guards of text from outside, on their unit tests' hostile inputs.
    add_test (NAME sanitizers.inputGuards COMMAND "${PENDRIFT_FUZZ_BUILD_DIR}/PendriftInputGuardTests")
    set_tests_properties (sanitizers.addressAndUndefined sanitizers.inputGuards PROPERTIES TIMEOUT 300 ENVIRONMENT
        "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${PROJECT_SOURCE_DIR}/tests/fuzz/ubsan-suppressions.txt")
endif()

if (PENDRIFT_TSAN_BUILD_DIR)
    add_test (NAME sanitizers.thread COMMAND "${PENDRIFT_TSAN_BUILD_DIR}/PendriftValidationTests")
    set_tests_properties (sanitizers.thread PROPERTIES TIMEOUT 300 ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()

# The processor builds beyond x86-64: each of its sources compiles for arm64 Linux with the flags of
# this build, syntax only, through Debian's cross compiler. The x86 vector code must sit behind its
# guards, and the plain path must compile on its own.
find_program (PENDRIFT_ARM64_CXX aarch64-linux-gnu-g++)
file (GLOB PENDRIFT_PROCESSOR_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/processor/*.cpp")

foreach (source IN LISTS PENDRIFT_PROCESSOR_SOURCES)
    get_filename_component (source_name "${source}" NAME_WE)
    add_test (NAME "arm64.${source_name}"
              COMMAND "${CMAKE_COMMAND}" -DCOMPILER=${PENDRIFT_ARM64_CXX} -DSOURCE=${source}
                      -DCOMPILE_COMMANDS=${PROJECT_BINARY_DIR}/compile_commands.json
                      -P "${PROJECT_SOURCE_DIR}/cmake/Arm64SyntaxCheck.cmake")
    set_tests_properties ("arm64.${source_name}" PROPERTIES TIMEOUT 300)
endforeach()
