#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kav::engine
{
// Reads the XML document of a saved state block (the framework's binary wrapping: "VC2!", a
// little-endian text length, the text). Returns nothing when the block is not a readable
// state, including documents with more elements than any saved state has: the XML reader
// recurses once per level of nesting, so a hostile block could otherwise exhaust the stack, and
// the count of elements bounds the depth whatever the text hides its closing tags in.
std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes);

// Parses the text of a state document, or of a preset file (the same document as plain text),
// under the same bound of elements. A text that is not a whole document (the framework's reader
// takes "<BRV720" for an empty element) is refused.
std::unique_ptr<juce::XmlElement> readStateText (const juce::String& text);

// The most elements a state document may have: a saved state has the root, one per parameter,
// the A/B element with one per parameter a preset holds, the MIDI-learn element and at most one
// binding per controller (under 170 in all).
inline constexpr size_t maxStateElements = 256;

// The framework's integer attribute reading (a missing attribute gives the default; text is
// read as a leading decimal integer, anything else as 0), in unsigned arithmetic so that
// hostile text such as "-2147483648" cannot overflow.
int readIntAttribute (const juce::XmlElement& element, const char* name, int defaultValue);
} // namespace kav::engine
