#pragma once

#include "plugin/PresetFolder.h"
#include "ui/CurveView.h"
#include "ui/EnvironmentCache.h"
#include "ui/KeptPicture.h"
#include "ui/PanelSync.h"
#include "ui/PartsReceiver.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

class Brv720Processor;

namespace kav::ui
{
// The page's own background, which the editor shows wherever the page does not yet.
inline constexpr juce::uint32 pageBackground = 0xff050506;

// The editor's web view: it serves the embedded page, hands the page's events to the
// processor and, every 33 ms, reports back what changed of the parameters, the meter levels and
// the MIDI-learn status, and what the curve view shows while it is open.
class Brv720WebPanel : public juce::Component,
                       private juce::Timer
{
public:
    explicit Brv720WebPanel (Brv720Processor& processor);
    ~Brv720WebPanel() override;

    void resized() override;

private:
    void timerCallback() override;
    void showPage();
    juce::WebBrowserComponent::Options makeOptions (const juce::var& boot);
    sync::Emit emitter();

    void placeCover();

    // The framework's web view paints its area white wherever its window does not cover it yet,
    // that is until the web view's process has started and put its window there.
    struct Browser final : juce::WebBrowserComponent
    {
        using juce::WebBrowserComponent::WebBrowserComponent;
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (pageBackground)); }
    };

    // A window of the page's background over the web view's, until the page has painted: the web
    // view's window, once shown, paints the toolkit's light background until the page's first
    // frame arrives. Being the newer window of the two, it lies on top.
    struct Cover final : juce::Component
    {
        Cover() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (pageBackground)); }
    };

    Brv720Processor& processor;
    engine::PresetFolder presetFolder;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<Cover> cover;
    bool pageRequested = false;
    juce::uint32 requestedAt = 0;
    bool pageShown = false;
    static constexpr juce::uint32 pageShowLimitMs = 10000;
    sync::TickState tickState;
    CurveView curveView;
    PartsReceiver environmentParts { environment::largestMap };
    PartsReceiver pictureParts { picture::largestPicture };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Brv720WebPanel)
};

// Writes the boot object for use outside the plug-in: "window.BRV720_DEMO_BOOT = ", the object
// as indented JSON, then ";", with CR LF line ends, replacing the file whole. Returns false when
// the file cannot be written.
bool writeBootDump (const juce::var& boot, const juce::File& target);
} // namespace kav::ui
