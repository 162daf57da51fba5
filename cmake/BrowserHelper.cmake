# The browser helper: the only program that links GTK and WebKit. It is built next to the test
# programs, which start it from there, and copied into the bundle next to the plug-in's library.
find_package (PkgConfig REQUIRED)
pkg_check_modules (PENDRIFT_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

# Everything but its main, which a test build of the helper (cmake/Tests.cmake) shares.
add_library (PendriftBrowserHelperCore STATIC
    "${PROJECT_SOURCE_DIR}/source/webview/helper/BrowserHelper.cpp"
    "${PROJECT_SOURCE_DIR}/source/webview/HelperMessage.cpp"
    "${PROJECT_SOURCE_DIR}/source/webview/HelperPipe.cpp")
target_include_directories (PendriftBrowserHelperCore PUBLIC "${PROJECT_SOURCE_DIR}/source")
target_link_libraries (PendriftBrowserHelperCore PUBLIC PkgConfig::PENDRIFT_WEBKIT)
target_compile_options (PendriftBrowserHelperCore PUBLIC -Wall -Wextra -Wshadow -Wconversion)

add_executable (PendriftBrowserHelper "${PROJECT_SOURCE_DIR}/source/webview/helper/Main.cpp")
target_link_libraries (PendriftBrowserHelper PRIVATE PendriftBrowserHelperCore)
set_target_properties (PendriftBrowserHelper PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")

# The bundle is whole only with the helper beside the plug-in's library; this target puts it there
# and refreshes it whenever the helper changes, whether or not the library was linked again.
add_custom_target (PendriftBundle ALL
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:PendriftBrowserHelper>"
            "$<TARGET_FILE_DIR:Pendrift_VST3>"
    VERBATIM)
add_dependencies (PendriftBundle Pendrift_VST3 PendriftBrowserHelper)
