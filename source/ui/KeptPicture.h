#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

class Brv720Processor;

// The unit as the page last drew it at rest, kept for the instance's next opening: shown at once,
// it stands in for the second or so the page takes to draw its own first frame. It is shown only
// while the processor's values are still the ones it shows, and the page shows it only at the
// framing it was drawn at. Used on the message thread, where the web view's events and requests
// arrive.
namespace kav::ui::picture
{
// The path under which the page fetches the kept picture.
inline constexpr const char* path = "/picture.png";

// The largest picture kept; the page sends it in parts (PartsReceiver) of no more in all.
inline constexpr size_t largestPicture = size_t { 16 } << 20;

// Keeps the picture (anything but a PNG is refused, and the picture kept before is let go) with
// the page's word for its framing and the processor's values now.
bool keep (Brv720Processor& processor, const juce::MemoryBlock& png, const juce::String& framing);

// The kept picture's framing while the processor's values are the ones it shows; void when none
// is kept or they changed, and then the picture is let go.
juce::var framing (Brv720Processor& processor);

// The kept picture while its values are the processor's, or nothing.
std::optional<juce::WebBrowserComponent::Resource> serve (Brv720Processor& processor);
} // namespace kav::ui::picture
