#include "ui/EnvironmentCache.h"

#include <cstdint>
#include <vector>

namespace kav::ui::environment
{
namespace
{
constexpr std::uint32_t maxSide = 2048;
constexpr size_t headerBytes = 8;
constexpr size_t pixelBytes = 8; // four half floats
constexpr size_t largestMap = headerBytes + size_t { maxSide } * maxSide * pixelBytes;

std::vector<std::byte>& kept()
{
    static std::vector<std::byte> map;
    return map;
}

std::uint32_t readSide (const juce::MemoryBlock& map, size_t at)
{
    const auto* p = static_cast<const unsigned char*> (map.getData()) + at;
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
         | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}
} // namespace

bool isKept()
{
    return ! kept().empty();
}

bool keep (const juce::MemoryBlock& map)
{
    if (isKept() || map.getSize() < headerBytes)
        return false;
    const auto width = readSide (map, 0);
    const auto height = readSide (map, 4);
    if (width == 0 || height == 0 || width > maxSide || height > maxSide
        || map.getSize() != headerBytes + size_t { width } * height * pixelBytes)
        return false;
    const auto* data = static_cast<const std::byte*> (map.getData());
    kept().assign (data, data + map.getSize());
    return true;
}

void Receiver::take (const juce::var& payload)
{
    const auto index = payload.getProperty ("index", -1);
    const auto count = payload.getProperty ("count", 0);
    const auto part = payload.getProperty ("part", {});
    const bool inOrder = index.isInt() && count.isInt() && part.isString() && static_cast<int> (index) == next
                      && static_cast<int> (count) > next;
    juce::MemoryOutputStream bytes;
    if (! inOrder || ! juce::Base64::convertFromBase64 (bytes, part.toString())
        || taken.getSize() + bytes.getDataSize() > largestMap)
    {
        taken.reset();
        next = 0;
        return;
    }
    taken.append (bytes.getData(), bytes.getDataSize());
    if (++next < static_cast<int> (count))
        return;
    keep (taken);
    taken.reset(); // frees it: the kept copy is the one that stays
    next = 0;
}

std::optional<juce::WebBrowserComponent::Resource> serve()
{
    if (! isKept())
        return std::nullopt;
    return juce::WebBrowserComponent::Resource { kept(), "application/octet-stream" };
}
} // namespace kav::ui::environment
