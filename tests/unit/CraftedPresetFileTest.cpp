#include "helpers/PresetFixture.h"
#include "processor/ParamIDs.h"

using CraftedPresetFiles = pendrift::test::PresetFixture;

namespace
{
    std::string repeated (const std::string& text, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += text;

        return result;
    }
}

// Files that JUCE's parser would read hundreds of thousands of levels deep, each small enough to be
// read at all: a minus takes the character after it as a digit, so what follows a quote is structure
// and not a string; a cut-off character's announced bytes take a quote along. Through both calls the
// editor uses, each is refused exactly as a file that is not JSON is, and nothing changes.
TEST_F (CraftedPresetFiles, aFileThatWouldTakeTheParserPastItsStackIsRefusedLikeACorruptOne)
{
    const auto nest = std::string (250000, '[');

    const std::pair<const char*, std::string> cases[] {
        { "minus taking a quote", "[-\"," + nest },
        { "minus taking an apostrophe", "[-'," + nest },
        { "minus, spaces, quote", "[- \t \"," + nest },
        { "minus taking a closing bracket", repeated ("[-],", 250000) },
        { "minus taking a closing brace", repeated ("[-},", 250000) },
        { "minus in a preset's values", R"({"parameters": {"blend": -",)" + repeated (R"("a":{)", 200000) },
        { "cut-off character reading as a tab", "[\xe0\x89\"" + nest },
        { "cut-off character reading as a space", "[\xe0\xa0\"" + nest },
        { "cut-off four-byte character", "[\xf0\x80\x89\"" + nest },
        { "a nest one level past the limit", R"({"parameters": {"blend": 0.25}, "extra": )" + std::string (64, '[') + std::string (64, ']') + "}" },
    };

    const auto crafted = userFile ("Crafted");
    const auto corrupt = userFile ("Corrupt");
    ASSERT_TRUE (userFolder().createDirectory());
    ASSERT_TRUE (corrupt.replaceWithText ("not json"));

    // Every outcome of a load that a test can see.
    const auto load = [&] (const juce::File& file, bool fromFile)
    {
        manager.setCurrentPresetName ("Before");
        parameter (ParamIDs::blend).setValueNotifyingHost (0.6f);
        const auto values = normalisedValues();
        log.lines.clear();

        const auto loaded = fromFile ? manager.loadPresetFromFile (file) : manager.loadPreset (file.getFileNameWithoutExtension());

        return juce::StringArray { loaded ? "loaded" : "refused",
                                   manager.getCurrentPresetName(),
                                   values == normalisedValues() ? "values kept" : "values changed",
                                   log.lines.joinIntoString ("\n").replace (file.getFullPathName(), "<file>") };
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        ASSERT_LE (text.size(), (size_t) TolvanePresetManager::maximumPresetFileSize);
        ASSERT_TRUE (crafted.replaceWithData (text.data(), text.size()));
        const auto list = manager.getPresetList();

        for (const auto fromFile : { true, false })
        {
            EXPECT_EQ (load (crafted, fromFile), load (corrupt, fromFile)) << (fromFile ? "loadPresetFromFile" : "loadPreset");
            EXPECT_EQ (manager.getPresetList(), list);
            juce::MemoryBlock onDisk;
            EXPECT_TRUE (crafted.loadFileAsData (onDisk) && onDisk == juce::MemoryBlock (text.data(), text.size()));
        }
    }
}
