#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

/** Decides, before JUCE's XML reader sees it, whether the text of a stored state is shaped like a
    state this plug-in writes.

    JUCE's reader recurses once per element, expands entities without limit, loops for ever on some
    processing instructions and reads past the end of ill-formed UTF-8; its ValueTree conversion
    sizes a buffer from any "base64:" attribute. So only this is admitted: well-formed UTF-8 without
    control characters other than tab and line breaks, an optional leading <?xml ...?> declaration,
    then one element with attributes, text and child elements, closing tags that match, the five
    predefined entities and numeric character references; no other <? and no <! of any kind, no
    element that repeats an attribute or has a "base64:" one, and at most maximumBytes of text.
    Elements nest at most maximumDepth (8) deep, the root included: the root and 7 levels of
    children below it.

    On such text every '<' outside attribute values (where it is refused) opens an element or
    closes one, and no reference stands for more than one character, so JUCE's reader opens just
    the elements counted here and recurses no deeper. */
class StateXmlScan
{
public:
    /** A state is about 1.3 KB; a hand-made one may hold much more, but not this much. */
    static constexpr size_t maximumBytes = 1024 * 1024;

    /** Elements nested in one another, the root included. The state is two deep (the root and its
        PARAM children); a custom state adds one. */
    static constexpr int maximumDepth = 8;

    static bool admits (const char* text, size_t size);

    /** Where the root element's attribute of this name lies in the text, as the offsets of the space
        before its name and of the byte after its closing quote, so that the text without that range
        is the document without the attribute. Any bytes may stand in its value up to the quote; the
        rest of the text is not judged, so what is left must still be admitted. Nothing when the text
        does not begin with a root element that holds the attribute. */
    static std::optional<std::pair<size_t, size_t>> findRootAttribute (const char* text, size_t size, std::string_view name);
};
