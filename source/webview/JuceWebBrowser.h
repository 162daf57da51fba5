#pragma once

// The framework's web browser API: JUCE 8 has it in juce_gui_extra; on JUCE 7 this folder
// provides it under the same names.
#include <juce_gui_extra/juce_gui_extra.h>

#if JUCE_MAJOR_VERSION < 8
 #include "webview/WebBrowserComponent.h"
 #include "webview/WebComboBoxParameterAttachment.h"
 #include "webview/WebComboBoxRelay.h"
 #include "webview/WebSliderParameterAttachment.h"
 #include "webview/WebSliderRelay.h"
 #include "webview/WebToggleButtonParameterAttachment.h"
 #include "webview/WebToggleButtonRelay.h"
#endif
