# Fuzz targets for the state restore, the preset loader and the guards of text from outside: libFuzzer
# with clang, the plug-in's code and the JUCE modules compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer. Configured in a build directory of its own (scripts/test does so)
# because every object needs the sanitizers.
if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message (FATAL_ERROR "The fuzz targets need clang's libFuzzer: configure with CMAKE_CXX_COMPILER=clang++")
endif()

# Every undefined behaviour stops the run, except signed overflow, which stays recoverable so that
# tests/fuzz/ubsan-suppressions.txt can name the one known case inside JUCE; the runner sets
# halt_on_error, so any other overflow still stops it.
set (PENDRIFT_SANITIZERS
    -fsanitize=address,undefined
    -fno-sanitize-recover=undefined
    -fsanitize-recover=signed-integer-overflow
    -fno-omit-frame-pointer)

target_compile_options (Pendrift PRIVATE ${PENDRIFT_SANITIZERS} -fsanitize=fuzzer-no-link)

add_custom_target (PendriftFuzzers)

foreach (target_name IN ITEMS StateFuzzer PresetFuzzer JsonGuardFuzzer StateScanFuzzer)
    add_executable (Pendrift${target_name}
        "${PROJECT_SOURCE_DIR}/tests/fuzz/${target_name}.cpp"
        "${PROJECT_SOURCE_DIR}/tests/helpers/HostileInputs.cpp")
    target_include_directories (Pendrift${target_name} PRIVATE
        "${PROJECT_SOURCE_DIR}/tests"
        $<TARGET_PROPERTY:Pendrift,INCLUDE_DIRECTORIES>)
    target_compile_definitions (Pendrift${target_name} PRIVATE $<TARGET_PROPERTY:Pendrift,COMPILE_DEFINITIONS>)
    target_compile_options (Pendrift${target_name} PRIVATE ${PENDRIFT_SANITIZERS} -fsanitize=fuzzer)
    target_link_options (Pendrift${target_name} PRIVATE ${PENDRIFT_SANITIZERS} -fsanitize=fuzzer)
    target_link_libraries (Pendrift${target_name} PRIVATE Pendrift)
    add_dependencies (PendriftFuzzers Pendrift${target_name})
endforeach()

# The strict-host validation of the processor, under the same sanitizers.
set (PENDRIFT_VALIDATION_SANITIZERS ${PENDRIFT_SANITIZERS})
include ("${CMAKE_CURRENT_LIST_DIR}/Validation.cmake")

# The unit tests of the guards of text from outside, under the same sanitizers: a read past the end
# of a text shows only there.
add_executable (PendriftInputGuardTests
    "${PROJECT_SOURCE_DIR}/tests/unit/InputGuardTest.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/TestMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/TemporaryHome.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/HostileInputs.cpp")
target_include_directories (PendriftInputGuardTests PRIVATE
    "${PROJECT_SOURCE_DIR}/tests"
    $<TARGET_PROPERTY:Pendrift,INCLUDE_DIRECTORIES>)
target_compile_definitions (PendriftInputGuardTests PRIVATE $<TARGET_PROPERTY:Pendrift,COMPILE_DEFINITIONS>)
target_compile_options (PendriftInputGuardTests PRIVATE ${PENDRIFT_SANITIZERS})
target_link_options (PendriftInputGuardTests PRIVATE ${PENDRIFT_SANITIZERS})
target_link_libraries (PendriftInputGuardTests PRIVATE Pendrift GTest::gtest)
