/*
 * Holds one environment map for the whole process in a function-local byte vector and serves it
 * back as a resource. keep() reads the header's two little-endian sides and requires the size to
 * be exactly header plus pixels. It also refuses any map while one is already held, so the first
 * accepted map stays for good.
 */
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

std::vector<std::byte>& kept()
{
    // Built on first use and never cleared.
    static std::vector<std::byte> map;
    return map;
}

// Builds the number byte by byte, so the result does not depend on the host's byte order. The
// caller must ensure four bytes exist at the offset; keep() checks for the eight header bytes
// first.
std::uint32_t readSide (const juce::MemoryBlock& map, size_t at)
{
    const auto* p = static_cast<const unsigned char*> (map.getData()) + at;
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
         | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}
} // namespace

// 8 + 2048 × 2048 × 8 = 33,554,440 bytes.
const size_t largestMap = headerBytes + size_t { maxSide } * maxSide * pixelBytes;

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
    // The sides multiply as size_t. Example: a 4 × 2 map must be exactly 8 + 4 × 2 × 8 = 72 bytes.
    if (width == 0 || height == 0 || width > maxSide || height > maxSide
        || map.getSize() != headerBytes + size_t { width } * height * pixelBytes)
        return false;
    const auto* data = static_cast<const std::byte*> (map.getData());
    kept().assign (data, data + map.getSize());
    return true;
}

std::optional<juce::WebBrowserComponent::Resource> serve()
{
    if (! isKept())
        return std::nullopt;
    // The resource gets its own copy of the kept bytes on each request.
    return juce::WebBrowserComponent::Resource { kept(), "application/octet-stream" };
}
} // namespace kav::ui::environment
