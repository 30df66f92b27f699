/*
 * Stores the page's last drawing, with its framing, in the processor's editor memory together with
 * the normalised parameter values at that moment. fitting() is the one gate for both framing() and
 * serve(): when the values no longer match, it clears the stored picture. A picture is therefore
 * gone once any value moves, even if the value is set back. keep() clears first, so a refused
 * picture also leaves nothing behind.
 */
#include "ui/KeptPicture.h"

#include "plugin/Brv720Processor.h"
#include "ui/PanelSync.h"

#include <cstring>

namespace kav::ui::picture
{
namespace
{
constexpr unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
// Framing text must be 1 to 200 characters.
constexpr int longestFraming = 200;

// The kept picture, let go when its values are no longer the processor's.
const Brv720Processor::EditorMemory::Picture* fitting (Brv720Processor& processor)
{
    auto& kept = processor.editorMemory().picture;
    // An empty PNG means nothing is kept.
    if (kept.png.isEmpty())
        return nullptr;
    // The whole vectors are compared, value for value and exactly; a different parameter count
    // also mismatches.
    if (kept.values != sync::normalisedValues (processor))
    {
        kept = {};
        return nullptr;
    }
    return &kept;
}
} // namespace

bool keep (Brv720Processor& processor, const juce::MemoryBlock& png, const juce::String& framing)
{
    auto& kept = processor.editorMemory().picture;
    kept = {};
    // The file must be longer than the signature alone, at most 16 MiB, and must start with the
    // signature.
    if (png.getSize() <= sizeof (pngSignature) || png.getSize() > largestPicture
        || std::memcmp (png.getData(), pngSignature, sizeof (pngSignature)) != 0 || framing.isEmpty()
        || framing.length() > longestFraming)
        return false;
    // The values are captured now, so later changes invalidate the picture.
    kept = { png, framing, sync::normalisedValues (processor) };
    return true;
}

juce::var framing (Brv720Processor& processor)
{
    const auto* kept = fitting (processor);
    return kept != nullptr ? juce::var (kept->framing) : juce::var();
}

std::optional<juce::WebBrowserComponent::Resource> serve (Brv720Processor& processor)
{
    const auto* kept = fitting (processor);
    if (kept == nullptr)
        return std::nullopt;
    const auto* data = static_cast<const std::byte*> (kept->png.getData());
    // Copies the PNG bytes into the resource.
    return juce::WebBrowserComponent::Resource { { data, data + kept->png.getSize() }, "image/png" };
}
} // namespace kav::ui::picture
