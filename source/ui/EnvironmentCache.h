#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

// The page's environment map: the blurred room that its metal reflects, as the first page in this
// process made it. Making it costs the page about a second of software rendering at every opening;
// later pages, of any instance, fetch it from here instead. It is a little-endian header of two
// 32-bit numbers (width, height) and then the map's pixels, four half floats each. Kept for the
// life of the process; used on the message thread, where the web view's events and requests
// arrive.
namespace kav::ui::environment
{
// The path under which the page fetches the kept map.
inline constexpr const char* path = "/environment.bin";

bool isKept();

// Keeps the map, unless one is kept already. Refuses (false, nothing kept) anything but a whole
// map of a plausible size.
bool keep (const juce::MemoryBlock& map);

// The largest map kept: the page sends it in parts (PartsReceiver) of no more in all.
extern const size_t largestMap;

// The kept map, or nothing while none is kept.
std::optional<juce::WebBrowserComponent::Resource> serve();
} // namespace kav::ui::environment
