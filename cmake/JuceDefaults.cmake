# Settings every target built on Debian's JUCE 7 needs.
#
# Debian's JUCE uses the system codecs, which a non-LTO link of juce_audio_formats cannot resolve;
# the plug-in reads no audio files, so the codecs stay off. Curl would need NEEDS_CURL, and JUCE 7's
# own web browser would collide with the browser layer in source/webview.
set (PENDRIFT_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0)

# JUCE's recommended LTO flag is a plain -flto, whose final link runs on one core.
add_library (pendrift_lto_flags INTERFACE)
if (PENDRIFT_LTO)
    target_compile_options (pendrift_lto_flags INTERFACE -flto=auto)
    target_link_options (pendrift_lto_flags INTERFACE -flto=auto)
endif()

# juce_add_binary_data regenerates its sources only when the list of files changes; this makes a
# change to any of the files themselves regenerate them too.
function (pendrift_add_binary_data target)
    cmake_parse_arguments (ARG "" "" "SOURCES" ${ARGN})
    juce_add_binary_data (${target} ${ARGN})
    add_custom_command (OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp"
                        APPEND DEPENDS ${ARG_SOURCES})
endfunction()
