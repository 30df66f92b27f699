#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kav::engine
{
// Reads the XML document of a saved state block (the framework's binary wrapping: "VC2!", a
// little-endian text length, the text). Returns nothing when the block is not a readable
// state, including documents nested deeper than any saved state can be: the XML reader
// recurses once per level, so a hostile block could otherwise exhaust the stack.
std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes);

// The deepest nesting a state document may have.
inline constexpr int maxStateDepth = 64;

// The framework's integer attribute reading (a missing attribute gives the default; text is
// read as a leading decimal integer, anything else as 0), in unsigned arithmetic so that
// hostile text such as "-2147483648" cannot overflow.
int readIntAttribute (const juce::XmlElement& element, const char* name, int defaultValue);
} // namespace kav::engine
