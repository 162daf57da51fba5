#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <vector>

/** State blocks and preset texts of the kinds that have taken hosts down: non-finite values, XML
    that JUCE's reader loops, recurses or expands on for ever, and sizes far beyond any real state;
    with the garbage the fuzzers start from and the valid blocks that must still restore. Shared by
    the fuzz targets, the unit tests and the hosted test. */
namespace pendrift::test::hostileInputs
{
    /** A state block as copyXmlToBinary writes it (magic, length, text, a zero byte); the length
        field may be made to lie. */
    juce::MemoryBlock stateBlock (const juce::String& text, std::optional<juce::int32> lengthField = {},
                                  const char* magic = "VC2!");

    /** State text as the plug-in writes it, with a PARAM for each given ID (value text as given). */
    juce::String stateText (const std::map<juce::String, juce::String>& values, const juce::String& presetName);

    struct StateCase
    {
        juce::String name;
        juce::MemoryBlock block;

        /** Plain values the restore sets, by parameter ID; every other parameter keeps its value. */
        std::map<juce::String, float> sets;

        /** The current preset name afterwards; empty when the block is refused and changes nothing. */
        std::optional<juce::String> presetName;
    };

    /** Every case, large ones included. */
    std::vector<StateCase> stateCases();

    /** The cases too large to commit as seeds or to fit a fuzz run's input length. */
    std::vector<juce::MemoryBlock> largeStates();

    /** 100 000 opening brackets: 100 KB, well under the preset size limit. */
    juce::String deeplyNestedJson();
}
