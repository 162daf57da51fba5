/*
 * Builds the state blocks and preset text shared by the fuzzers and tests. stateText writes a
 * Parameters element with one PARAM per ID, and stateBlock wraps any text in the magic, a length
 * field, the text and a zero byte. stateCases pairs each block with the values and preset name a
 * restore should leave behind. It includes the two oversized blocks from largeStates, which the
 * fuzzers also run once before fuzzing.
 */
#include "helpers/HostileInputs.h"
#include "processor/ParamIDs.h"

namespace pendrift::test::hostileInputs
{
    namespace
    {
        // Ends in a space, as the declaration in stateText's single-line output does; stateCases
        // splits that output at "?> ".
        constexpr auto declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";

        /** Every parameter holding one of the given value texts in turn, except mix, which is set to 30 %. */
        StateCase everyValueBut30PercentMix (const juce::String& name, const juce::StringArray& values)
        {
            // Values are handed out in turn over ParamIDs::all: with { "nan", "NaN", "-nan" }, the
            // first ID gets "nan", the second "NaN", the third "-nan" and the fourth "nan" again.
            std::map<juce::String, juce::String> texts;
            int i = 0;

            for (const auto* id : ParamIDs::all)
                texts[id] = values[i++ % values.size()];

            // Set after the loop, so mix holds 30.0 whatever its turn was; it is the only value
            // the case expects to be set.
            texts["mix"] = "30.0";
            return { name, stateBlock (stateText (texts, "Poisoned")), { { "mix", 30.0f } }, juce::String ("Poisoned") };
        }

        juce::MemoryBlock deeplyNestedState()
        {
            // The Parameters element and all 100 000 levels stay open: the text never closes them.
            return stateBlock (declaration + juce::String ("<Parameters>") + juce::String::repeatedString ("<a>", 100000));
        }

        /** 64 MB of well-formed PARAM elements. */
        juce::MemoryBlock hugeState()
        {
            const juce::String param { R"(<PARAM id="mix" value="30.0"/>)" };
            constexpr int size = 64 * 1024 * 1024;
            // The param text is 30 characters, so 67 108 864 / 30 + 1 gives 2 236 963 copies, or
            // 67 108 890 bytes; the +1 makes up for the division rounding down and keeps the text
            // at least 64 MB.
            return stateBlock (declaration + juce::String (R"(<Parameters currentPreset="Huge">)")
                               + juce::String::repeatedString (param, size / param.length() + 1) + "</Parameters>");
        }
    }

    juce::MemoryBlock stateBlock (const juce::String& text, std::optional<juce::int32> lengthField, const char* magic)
    {
        // Counts UTF-8 bytes, not characters. A given lengthField changes only the field written,
        // and the whole text is still written after it.
        const auto length = (juce::int32) text.getNumBytesAsUTF8();
        juce::MemoryOutputStream out;
        out.write (magic, 4);
        // The magic takes bytes 0 to 3 and this field bytes 4 to 7, so the text starts at byte 8;
        // stateCases relies on that offset.
        out.writeInt (lengthField.value_or (length));
        out.write (text.toRawUTF8(), (size_t) length);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::String stateText (const std::map<juce::String, juce::String>& values, const juce::String& presetName)
    {
        juce::XmlElement root ("Parameters");

        // std::map visits IDs in sorted order, so the PARAM elements come out sorted by ID.
        for (const auto& [id, value] : values)
        {
            auto* param = root.createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
            param->setAttribute ("value", value);
        }

        root.setAttribute ("currentPreset", presetName);
        return root.toString (juce::XmlElement::TextFormat().singleLine());
    }

    std::vector<juce::MemoryBlock> largeStates()
    {
        // Both blocks are built again on each call; the second is over 64 MB.
        return { deeplyNestedState(), hugeState() };
    }

    std::vector<StateCase> stateCases()
    {
        const auto valid = stateText ({ { "mix", "30.0" }, { "wobble_rate", "5.0" } }, "Restored");
        const auto validText = valid.fromFirstOccurrenceOf ("?> ", false, false);
        // Byte count of the text alone; adding 1 makes the field also count the trailing zero.
        const auto validLength = (juce::int32) valid.getNumBytesAsUTF8();

        auto notUtf8 = stateBlock (valid);
        // The valid text is all ASCII, so a character index equals a byte offset. Byte 8 plus the
        // index of the opening quote, plus 1, is the '5' of wobble_rate's value, which becomes the
        // byte 0xff that UTF-8 never uses.
        static_cast<char*> (notUtf8.getData())[8 + valid.indexOf ("\"5.0\"") + 1] = (char) 0xff;

        auto nameNotUtf8 = stateBlock (valid);
        // Turns the first letter of the preset name into 0xff.
        static_cast<char*> (nameNotUtf8.getData())[8 + valid.indexOf ("Restored")] = (char) 0xff;

        juce::MemoryBlock cut { stateBlock (valid) };
        // Keeps the magic and the length field, but the text stops halfway and there is no
        // trailing zero.
        cut.setSize (cut.getSize() / 2);

        const auto large = largeStates();
        const juce::String paramsBefore { R"(<PARAM id="mix" value="30.0"/>)" };

        // A case with empty sets and no preset name expects the block to be refused with nothing
        // changed. A case expecting "Default" loses only its preset name.
        std::vector<StateCase> cases {
            // What must still restore.
            { "valid", stateBlock (valid), { { "mix", 30.0f }, { "wobble_rate", 5.0f } }, juce::String ("Restored") },
            { "length counting the trailing zero", stateBlock (valid, validLength + 1),
              { { "mix", 30.0f }, { "wobble_rate", 5.0f } }, juce::String ("Restored") },
            { "text before an element with long attributes (JUCE cannot write that on one line)",
              stateBlock (valid.replace (R"(<PARAM id="mix")", R"(text<PARAM note=")" + juce::String::repeatedString ("x", 100) + R"(" id="mix")")),
              { { "mix", 30.0f }, { "wobble_rate", 5.0f } }, juce::String ("Restored") },

            // A preset name the reader refuses costs only the name.
            { "preset name holding a reference to a surrogate", stateBlock (valid.replace ("Restored", "Caf&#55296;")),
              { { "mix", 30.0f }, { "wobble_rate", 5.0f } }, juce::String ("Default") },
            { "preset name that is not UTF-8", nameNotUtf8, { { "mix", 30.0f }, { "wobble_rate", 5.0f } }, juce::String ("Default") },

            // Values no parameter can take: those parameters keep theirs, the rest restores.
            everyValueBut30PercentMix ("nan in every other parameter", { "nan", "NaN", "-nan" }),
            everyValueBut30PercentMix ("infinities, overflows and non-numbers in every other parameter",
                                       { "inf", "-inf", "1e999", "-1e39", "3.5e38", "infinity", "abc", "" }),

            // What JUCE's reader loops, recurses or expands on, or what its tree conversion allocates for.
            { "processing instruction before text, no declaration",
              stateBlock ("<Parameters><?pi x?>text</Parameters>"), {}, {} },
            { "recursive entity", stateBlock (R"(<?xml version="1.0"?><!DOCTYPE Parameters [<!ENTITY a "x&a;">]><Parameters currentPreset="&a;">)"
                                              + paramsBefore + "</Parameters>"), {}, {} },
            { "100 000 nested elements", large[0], {}, {} },
            { "64 MB of PARAM elements", large[1], {}, {} },
            { "base64 attribute of a negative size", stateBlock (valid.replace (R"(id="mix")", R"(id="mix" base64:x="-1.AAAA")")), {}, {} },

            // Garbage.
            { "8 bytes", juce::MemoryBlock (stateBlock (valid).getData(), 8), {}, {} },
            { "other magic", stateBlock (valid, {}, "VC1!"), {}, {} },
            { "negative length", stateBlock (valid, -5), {}, {} },
            { "cut text", cut, {}, {} },
            { "not XML", stateBlock (R"(currentPreset="Changed")"), {}, {} },
            { "not UTF-8", notUtf8, {}, {} },
            { "repeated attribute", stateBlock (valid.replace (R"(id="mix")", R"(id="mix" id="blend")")), {}, {} },
            { "processing instruction inside an element",
              stateBlock (valid.replace (validText, R"(<Parameters><?xml version="1.0"?> x"><PARAM id="mix" value="1.0"/></Parameters>)")), {}, {} },
        };

        return cases;
    }

    juce::String deeplyNestedJson()
    {
        // Nothing closes the brackets.
        return juce::String::repeatedString ("[", 100000);
    }
}
