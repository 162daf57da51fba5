# The page the editor serves, embedded in the plug-in as BinaryData. JUCE's page library comes from
# the npm package that `npm ci` installs (scripts/build and scripts/test run it); it is never
# committed.
set (PENDRIFT_PAGE_LIBRARY "${PROJECT_SOURCE_DIR}/node_modules/juce-framework-frontend-mirror/index.js")

if (NOT EXISTS "${PENDRIFT_PAGE_LIBRARY}")
    message (FATAL_ERROR "JUCE's page library is missing: run `npm ci` in ${PROJECT_SOURCE_DIR} (scripts/build does)")
endif()

# The order of the files is the order of the resource lists that the generator writes.
pendrift_add_binary_data (PendriftWebResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        "${PROJECT_SOURCE_DIR}/web/index.html"
        "${PENDRIFT_PAGE_LIBRARY}"
        "${PROJECT_SOURCE_DIR}/web/js/juce/check_native_interop.js"
        "${PROJECT_SOURCE_DIR}/web/modules/preset-manager.js"
        "${PROJECT_SOURCE_DIR}/web/assets/paper1.jpg"
        "${PROJECT_SOURCE_DIR}/web/assets/slug.png")

target_link_libraries (Pendrift PRIVATE PendriftWebResources)
