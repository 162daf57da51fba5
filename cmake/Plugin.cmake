juce_add_plugin (Pendrift
    PRODUCT_NAME "Pendrift"
    COMPANY_NAME "Tolvane Audio"
    PLUGIN_MANUFACTURER_CODE Tlvn
    PLUGIN_CODE Pdft
    VERSION 1.0.0
    FORMATS VST3
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

file (GLOB_RECURSE PENDRIFT_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/source/*.cpp"
    "${PROJECT_SOURCE_DIR}/source/*.h")

# The browser helper is a program of its own (cmake/BrowserHelper.cmake): GTK and WebKit stay out
# of the plug-in's library.
list (FILTER PENDRIFT_SOURCES EXCLUDE REGEX "/source/webview/helper/")

target_sources (Pendrift PRIVATE ${PENDRIFT_SOURCES})
target_include_directories (Pendrift PUBLIC "${PROJECT_SOURCE_DIR}/source")
target_compile_definitions (Pendrift PUBLIC ${PENDRIFT_JUCE_DEFINITIONS})

# The script that the web browser layer injects into every page, embedded as it is in the source.
pendrift_add_binary_data (PendriftWebViewScripts
    HEADER_NAME PendriftWebViewScripts.h
    NAMESPACE PendriftWebViewScripts
    SOURCES "${PROJECT_SOURCE_DIR}/source/webview/js/native_integration.js")

target_link_libraries (Pendrift
    PRIVATE
        PendriftWebViewScripts
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        pendrift_lto_flags)

# Where hosts and tests find the bundle.
get_target_property (PENDRIFT_VST3_BUNDLE Pendrift_VST3 JUCE_PLUGIN_ARTEFACT_FILE)

include ("${CMAKE_CURRENT_LIST_DIR}/BrowserHelper.cmake")
