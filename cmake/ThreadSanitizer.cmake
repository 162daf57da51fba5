# The processor's validation with ThreadSanitizer, for the pass where audio and automation run on
# threads of their own. A build directory of its own (scripts/test makes it): every object of the
# plug-in's shared code and of JUCE needs the instrumentation, and it cannot share one with ASan.
if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message (FATAL_ERROR "The ThreadSanitizer build is made with clang: configure with CMAKE_CXX_COMPILER=clang++")
endif()

set (PENDRIFT_VALIDATION_SANITIZERS -fsanitize=thread -fno-omit-frame-pointer)
target_compile_options (Pendrift PRIVATE ${PENDRIFT_VALIDATION_SANITIZERS})
include ("${CMAKE_CURRENT_LIST_DIR}/Validation.cmake")
