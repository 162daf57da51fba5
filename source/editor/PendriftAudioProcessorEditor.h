/*
 * Declares the plug-in editor, which fills itself with one web browser component. Each parameter
 * gets a relay for the page's control and an attachment that ties that relay to the parameter;
 * sliders, combo boxes and toggles each use their own relay and attachment types. Preset saving
 * and loading go through a file chooser, whose answer returns to the page through a
 * native-function completion.
 */
#pragma once

#include "processor/PendriftAudioProcessor.h"
#include "webview/JuceWebBrowser.h"

#include <juce_gui_extra/juce_gui_extra.h>

/** The plug-in's editor: one embedded browser showing the page that the editor serves itself,
    joined to the parameters by relays and to the presets by native functions. */
class PendriftAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /* Keeps a reference to the processor, so the processor must outlive the editor. */
    explicit PendriftAudioProcessorEditor (PendriftAudioProcessor& processor);
    ~PendriftAudioProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Answers the browser's requests for the page, its scripts and its images. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

private:
    /* Only declared here; its contents live with the implementation. */
    struct Bindings;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;

    juce::WebBrowserComponent::Options createWebViewOptions();
    /* One routine serves both dialogs: saving picks a save dialog, otherwise a load dialog, and
       the completion carries the answer back to the page's pending call. */
    void launchPresetDialog (bool saving, Completion completion);
    static std::unique_ptr<juce::FileChooser> createPresetFileChooser (const juce::String& title,
                                                                       const juce::File& initialLocation);

    PendriftAudioProcessor& processorRef;

    /* Relays are declared before webView, so they are built before it and destroyed after it.
       Moving these lines would change that order. */
    std::unique_ptr<juce::WebSliderRelay> blendRelay;
    std::unique_ptr<juce::WebSliderRelay> wobbleRateRelay;
    std::unique_ptr<juce::WebSliderRelay> wobbleDepthRelay;
    std::unique_ptr<juce::WebSliderRelay> unisonDetuneRelay;
    std::unique_ptr<juce::WebSliderRelay> unisonSpreadRelay;
    std::unique_ptr<juce::WebSliderRelay> widthRelay;
    std::unique_ptr<juce::WebSliderRelay> mixRelay;
    std::unique_ptr<juce::WebSliderRelay> focusLowRelay;
    std::unique_ptr<juce::WebSliderRelay> focusHighRelay;
    std::unique_ptr<juce::WebSliderRelay> delayRelay;
    std::unique_ptr<juce::WebSliderRelay> feedbackRelay;
    std::unique_ptr<juce::WebSliderRelay> randomAmtRelay;
    std::unique_ptr<juce::WebComboBoxRelay> wobbleEraRelay;
    std::unique_ptr<juce::WebComboBoxRelay> wobbleShapeRelay;
    std::unique_ptr<juce::WebComboBoxRelay> unisonVoicesRelay;
    std::unique_ptr<juce::WebComboBoxRelay> unisonDistRelay;
    std::unique_ptr<juce::WebToggleButtonRelay> wobbleSyncRelay;
    std::unique_ptr<juce::WebToggleButtonRelay> monoSafeRelay;

    /* Sits between the relays and the attachments in declaration order, so it is destroyed after
       every attachment and before every relay. */
    std::unique_ptr<juce::WebBrowserComponent> webView;
    bool pageLoaded = false;

    /* Attachments come after webView and the relays, so they are built last and torn down first,
       before the relays they use. */
    std::unique_ptr<juce::WebSliderParameterAttachment> blendAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> wobbleRateAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> wobbleDepthAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> unisonDetuneAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> unisonSpreadAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> widthAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> mixAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> focusLowAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> focusHighAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> delayAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> feedbackAttachment;
    std::unique_ptr<juce::WebSliderParameterAttachment> randomAmtAttachment;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> wobbleEraAttachment;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> wobbleShapeAttachment;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> unisonVoicesAttachment;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> unisonDistAttachment;
    std::unique_ptr<juce::WebToggleButtonParameterAttachment> wobbleSyncAttachment;
    std::unique_ptr<juce::WebToggleButtonParameterAttachment> monoSafeAttachment;

    /* Held as a member so the chooser lives on after the call that opens it; a new dialog replaces
       the previous one. */
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendriftAudioProcessorEditor)
};
