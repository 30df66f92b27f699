/*
 * Checks a saved state before parsing it. readStateDocument checks the binary header and measures
 * how deeply the elements of the XML text nest, and only hands the data to JUCE's getXmlFromBinary
 * when the depth is within maxStateDepth. readIntAttribute parses an integer attribute digit by
 * digit.
 */
#include "engine/StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <string_view>

namespace kav::engine
{
namespace
{
// Measures how deeply the elements of an XML text nest, skipping comments, processing
// instructions, CDATA and quoted attribute values. Stops counting once past the limit.
bool nestsDeeperThan (std::string_view text, int limit)
{
    // A stray closing tag can make the depth negative, which only makes a later limit harder to
    // reach.
    int depth = 0;
    size_t i = 0;
    const auto skipPast = [&] (std::string_view terminator) {
        const auto end = text.find (terminator, i);
        i = end == std::string_view::npos ? text.size() : end + terminator.size();
    };

    while ((i = text.find ('<', i)) != std::string_view::npos)
    {
        const auto rest = text.substr (i);
        if (rest.starts_with ("<!--"))
            skipPast ("-->");
        else if (rest.starts_with ("<![CDATA["))
            skipPast ("]]>");
        else if (rest.starts_with ("<?") || rest.starts_with ("<!"))
            skipPast (">");
        else if (rest.starts_with ("</"))
        {
            --depth;
            skipPast (">");
        }
        else
        {
            // The count stops as soon as the limit is passed. With a limit of 2, the text
            // "<a><b><c>" returns true at c.
            if (++depth > limit)
                return true;
            // Walk the start tag; quoted values may hold '>' and '/'.
            char quote = 0, previous = 0;
            for (++i; i < text.size(); ++i)
            {
                const char c = text[i];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
            }
            // A self-closing tag such as "<a/>" is counted up and then straight back down.
            if (previous == '/')
                --depth;
            ++i;
        }
    }
    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes)
{
    // Eight header bytes come before the text, so a block of eight or fewer bytes holds no text at
    // all.
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    // Bytes 4 to 7 hold the text's length, little-endian, as copyXmlToBinary writes it.
    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (textLength <= 0)
        return {};
    // The scan is limited to the bytes actually present, even when the header claims more.
    const auto length = static_cast<size_t> (std::min (sizeInBytes - 8, textLength));
    if (nestsDeeperThan ({ bytes + 8, length }, maxStateDepth))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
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
    // The loop stops at the first non-digit, so "12ab" reads as 12 and an attribute with no digits
    // reads as 0.
    for (auto c = text.getAndAdvance(); c >= '0' && c <= '9'; c = text.getAndAdvance())
        value = value * 10u + static_cast<juce::uint32> (c - '0');
    // The negation is done in unsigned arithmetic, where it wraps instead of overflowing. For
    // example, "-5" gives 0u - 5, which converts to -5.
    return static_cast<int> (negative ? 0u - value : value);
}
} // namespace kav::engine
