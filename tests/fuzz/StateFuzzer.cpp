#include "FuzzSupport.h"

using namespace pendrift::fuzz;

// Arbitrary bytes as the state block a host hands back.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = environment().processor;
    const auto input = size > 0 ? data : nullptr;
    const auto before = snapshot (processor);
    const auto holdsDocument = PendriftAudioProcessor::readStateXml (input, (int) size) != nullptr;

    processor.setStateInformation (input, (int) size);

    if (! holdsDocument)
    {
        if (snapshot (processor) != before)
            fail ("a block without a document changed the state");

        return 0;
    }

    // Whatever was accepted must save, and restoring that save must give back the same settings.
    // (The saved text itself may still change once: JUCE writes a value back into the tree only
    // when its parameter moved, so a value the parameter rounded is rewritten one round later.)
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (PendriftAudioProcessor::readStateXml (saved.getData(), (int) saved.getSize()) == nullptr)
        fail ("a saved state does not read back");

    const auto settings = restoredSettings (processor);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    if (restoredSettings (processor) != settings)
    {
        std::fprintf (stderr, "saved:    %s\nrestored: %s\n", settings.toRawUTF8(), restoredSettings (processor).toRawUTF8());
        fail ("restoring a saved state changed the settings");
    }

    return 0;
}
