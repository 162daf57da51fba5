#include "FuzzSupport.h"
#include "presets/WellFormedText.h"

#include <cstring>

using namespace pendrift::fuzz;

// Arbitrary bytes as the text of a state block, read as a restore reads it: the scan, the preset
// name left out when it is the only fault, and JUCE's reader on what passes. A name read back is
// always valid text. (The processor's own fuzz target takes what passes on through a restore.)
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryOutputStream block;
    block.write ("VC2!", 4);
    block.writeInt ((int) size + 1);
    block.write (data, size);
    block.writeByte (0);

    const auto xml = PendriftAudioProcessor::readStateXml (block.getData(), (int) block.getDataSize());

    if (xml == nullptr)
        return 0;

    const auto name = xml->getStringAttribute ("currentPreset");

    if (! WellFormedText::isWellFormedUtf8 (name.toRawUTF8(), std::strlen (name.toRawUTF8())))
        fail ("a restored preset name is not valid text");

    return 0;
}
