#include "plugin/StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <string_view>

namespace kav::engine
{
namespace
{
// An upper bound of how deeply the framework's XML reader can nest the elements of a text: each
// level it descends opens with a '<' of its own, and no element opens with "</", "<!" or "<?".
// Counting those brackets wherever they stand (inside comments, processing instructions,
// DOCTYPE declarations and quoted values too) cannot be cheated by any disguise of the text.
size_t countElementOpenings (std::string_view text)
{
    size_t count = 0;
    for (size_t i = text.find ('<'); i != std::string_view::npos; i = text.find ('<', i + 1))
    {
        const char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (next != '/' && next != '!' && next != '?')
            ++count;
    }
    return count;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes)
{
    // The framework's wrapping: the marker "VC2!", the text's length, the text.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (textLength <= 0)
        return {};
    // Counted in the very text the reader gets: decoding can turn bytes that are not '<' (an
    // over-long UTF-8 sequence) into one.
    return readStateText (juce::String::fromUTF8 (bytes + 8, std::min (sizeInBytes - 8, textLength)));
}

std::unique_ptr<juce::XmlElement> readStateText (const juce::String& text)
{
    // The reader stops at the text's first zero byte, and so does the count.
    if (countElementOpenings (text.toRawUTF8()) > maxStateElements)
        return {};
    // The reader reports a text cut off after a start tag, but not one cut off inside it.
    if (! text.trimEnd().endsWithChar ('>'))
        return {};
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    return document.getLastParseError().isEmpty() ? std::move (root) : nullptr;
}

int readIntAttribute (const juce::XmlElement& element, const char* name, int defaultValue)
{
    if (! element.hasAttribute (name))
        return defaultValue;
    auto text = element.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
    const bool negative = *text == '-';
    if (negative)
        ++text;
    juce::uint32 value = 0;
    for (auto c = text.getAndAdvance(); c >= '0' && c <= '9'; c = text.getAndAdvance())
        value = value * 10u + static_cast<juce::uint32> (c - '0');
    return static_cast<int> (negative ? 0u - value : value);
}
} // namespace kav::engine
