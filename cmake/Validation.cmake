# The processor run as a strict host runs it (tests/validation). The ordinary test tree builds it
# as it is; the sanitizer trees that scripts/test makes build it with PENDRIFT_VALIDATION_SANITIZERS
# on the program, having put the same sanitizers on the plug-in's shared code.
# The test, fuzz and sanitizer trees each include this; a tree that asks for more than one builds
# the program once.
include_guard (GLOBAL)

file (GLOB PENDRIFT_VALIDATION_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/validation/*.cpp")

if (NOT TARGET GTest::gtest)
    find_package (GTest CONFIG REQUIRED)
endif()

add_executable (PendriftValidationTests ${PENDRIFT_VALIDATION_SOURCES}
    "${PROJECT_SOURCE_DIR}/tests/helpers/TestMain.cpp"
    "${PROJECT_SOURCE_DIR}/tests/helpers/TemporaryHome.cpp")
target_link_libraries (PendriftValidationTests PRIVATE Pendrift GTest::gtest)
target_include_directories (PendriftValidationTests PRIVATE
    "${PROJECT_SOURCE_DIR}/tests"
    $<TARGET_PROPERTY:Pendrift,INCLUDE_DIRECTORIES>)
target_compile_definitions (PendriftValidationTests PRIVATE $<TARGET_PROPERTY:Pendrift,COMPILE_DEFINITIONS>)

if (PENDRIFT_VALIDATION_SANITIZERS)
    target_compile_options (PendriftValidationTests PRIVATE ${PENDRIFT_VALIDATION_SANITIZERS})
    target_link_options (PendriftValidationTests PRIVATE ${PENDRIFT_VALIDATION_SANITIZERS})
endif()
