#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kav::ui
{
// Takes a file from one page in parts, in order ({ "index", "count", "part": base64 }). A page
// sends a file of its own in parts because a message of megabytes would leave the web view's
// bridge holding as much memory for the life of the process. A part out of order, one that is not
// base64, or one that takes the file past its largest size drops what was taken so far.
class PartsReceiver
{
public:
    explicit PartsReceiver (size_t largestBytes) : largest (largestBytes) {}

    // The whole file once its last part is in; nothing before that.
    std::optional<juce::MemoryBlock> take (const juce::var& payload);

private:
    size_t largest;
    juce::MemoryBlock taken;
    int next = 0;
};
} // namespace kav::ui
