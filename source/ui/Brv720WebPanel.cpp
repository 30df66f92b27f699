#include "ui/Brv720WebPanel.h"

#include "plugin/Brv720Processor.h"
#include "ui/Bridge.h"
#include "ui/PanelSync.h"
#include "ui/WebAssets.h"

namespace kav::ui
{
bool writeBootDump (const juce::var& boot, const juce::File& target)
{
    const auto json = juce::JSON::toString (boot, false);
    const auto text = ("window.BRV720_DEMO_BOOT = " + json + ";\n").replace ("\r\n", "\n");
    // Written beside the target and moved over it, so a reader never sees half a file.
    const juce::TemporaryFile temporary (target);
    return temporary.getFile().replaceWithText (text, false, false, "\r\n") && temporary.overwriteTargetFileWithTemporary();
}

Brv720WebPanel::Brv720WebPanel (Brv720Processor& p)
    : processor (p), presetFolder (engine::PresetFolder::userFolder(), p), tickState (p), curveView (p)
{
    const auto boot = bridge::bootObject (processor);

    const auto dumpPath = juce::SystemStats::getEnvironmentVariable ("BRV720_DUMP_WEB_BOOT", {});
    if (dumpPath.isNotEmpty() && juce::File::isAbsolutePath (dumpPath))
        writeBootDump (boot, juce::File (dumpPath));

    browser = std::make_unique<Browser> (makeOptions (boot));
    // Shown under the cover once the panel is on screen: until then the web view has nothing of
    // the page to show but its own white, and the editor's dark shows instead.
    addChildComponent (*browser);

    startTimer (33);
}

Brv720WebPanel::~Brv720WebPanel()
{
    stopTimer();
    // The web view goes first and whole: its thread and its process have ended when this returns,
    // and whatever it had queued on the message loop finds it gone and does nothing.
    cover.reset();
    browser.reset();
}

juce::WebBrowserComponent::Options Brv720WebPanel::makeOptions (const juce::var& boot)
{
    const auto userDataFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                    .getChildFile ("KAV Audio")
                                    .getChildFile ("BRV720")
                                    .getChildFile ("WebView2");
    return juce::WebBrowserComponent::Options {}
        .withBackend (juce::WebBrowserComponent::Options::Backend::webview2)
        .withWinWebView2Options (juce::WebBrowserComponent::Options::WinWebView2 {}.withUserDataFolder (userDataFolder))
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([this] (const juce::String& path) {
            if (path == environment::path)
                return environment::serve();
            if (path == picture::path)
                return picture::serve (processor);
            return serveEmbeddedFile (path);
        })
        .withInitialisationData ("brv720", boot)
        // Sent by each page once it has painted: the cover over the web view comes off.
        .withEventListener ("show", [this] (const juce::var&) { showPage(); })
        // Sent by each page once all its listeners are in place: whatever went before was lost
        // on it, so the next tick sends everything again.
        .withEventListener ("ready", [this] (const juce::var&) {
            tickState.forget();
            curveView.forget();
        })
        .withEventListener ("setParam", [this] (const juce::var& payload) { bridge::setParam (processor, payload); })
        .withEventListener ("gesture", [this] (const juce::var& payload) { bridge::gesture (processor, payload); })
        .withEventListener ("midiLearn", [this] (const juce::var& payload) { bridge::midiLearn (processor, payload); })
        .withEventListener ("remember", [this] (const juce::var& payload) { bridge::remember (processor, payload); })
        .withEventListener ("ab", [this] (const juce::var& payload) { bridge::compare (processor, payload); })
        .withEventListener ("environment", [this] (const juce::var& payload) {
            if (const auto map = environmentParts.take (payload))
                environment::keep (*map);
        })
        // Each part carries the page's word for the picture's framing; the last part's counts.
        .withEventListener ("picture", [this] (const juce::var& payload) {
            if (const auto png = pictureParts.take (payload))
                picture::keep (processor, *png, payload.getProperty ("framing", {}).toString());
        })
        .withEventListener ("analyser", [this] (const juce::var& payload) { curveView.analyser (payload); })
        .withEventListener ("listPresets", [this] (const juce::var& payload) { bridge::listPresets (presetFolder, payload, emitter()); })
        .withEventListener ("savePreset", [this] (const juce::var& payload) { bridge::savePreset (processor, presetFolder, payload, emitter()); })
        .withEventListener ("deletePreset", [this] (const juce::var& payload) { bridge::deletePreset (presetFolder, payload, emitter()); })
        .withEventListener ("renamePreset", [this] (const juce::var& payload) { bridge::renamePreset (presetFolder, payload, emitter()); });
}

void Brv720WebPanel::resized()
{
    browser->setBounds (getLocalBounds());
    placeCover();
}

// The cover is a window of its own inside the editor's, over the panel's area.
void Brv720WebPanel::placeCover()
{
    if (cover == nullptr)
        return;
    if (auto* peer = getPeer())
        cover->setBounds (peer->getComponent().getLocalArea (this, getLocalBounds()));
}

void Brv720WebPanel::showPage()
{
    if (pageShown)
        return;
    pageShown = true;
    cover.reset();
}

void Brv720WebPanel::timerCallback()
{
    // The page is loaded once the panel is on screen, not when it is made: a host that opens
    // and closes the editor at once would otherwise have the web view's process navigate a
    // view that the closing has already destroyed.
    if (! pageRequested)
    {
        if (! isShowing())
            return;
        if (auto* peer = getPeer())
        {
            cover = std::make_unique<Cover>();
            cover->addToDesktop (0, peer->getNativeHandle());
            placeCover();
            cover->setVisible (true);
        }
        browser->setVisible (true);
        browser->goToURL (juce::WebBrowserComponent::getResourceProviderRoot() + "index.html?v=" + assetVersion());
        pageRequested = true;
        requestedAt = juce::Time::getMillisecondCounter();
    }
    // A page that never asks to be shown (one that failed to load) is shown all the same, so
    // that its error box can be read.
    if (! pageShown && juce::Time::getMillisecondCounter() - requestedAt > pageShowLimitMs)
        showPage();
    sync::tick (processor, tickState, emitter());
    curveView.tick (emitter());
}

// Sends to the page; says whether it heard, since the web view drops what is sent while it is
// hidden.
sync::Emit Brv720WebPanel::emitter()
{
    return [this] (const juce::Identifier& event, const juce::var& payload) {
        const bool heard = browser->isVisible();
        browser->emitEventIfBrowserIsVisible (event, payload);
        return heard;
    };
}
} // namespace kav::ui
