#include "ui/Brv720WebPanel.h"

#include "engine/Brv720Processor.h"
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

namespace
{
// A closed panel's web view, kept until the messages queued before its closing have run. Should
// the message loop not turn again, the framework's shutdown deletes it before the windowing
// system it needs, as it deletes everything made after that.
struct Retired final : juce::DeletedAtShutdown
{
    explicit Retired (std::unique_ptr<juce::Component> b) : browser (std::move (b)) {}
    std::unique_ptr<juce::Component> browser;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Retired)
};

void retire (std::unique_ptr<juce::Component> browser)
{
#if JUCE_LINUX || JUCE_BSD
    // Off its embedded window first: from here on no message is queued for the embedding.
    for (auto* child : browser->getChildren())
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (child))
            embedding->removeClient();
#endif
    auto* retired = new Retired (std::move (browser));
    if (! juce::MessageManager::callAsync ([kept = juce::WeakReference<Retired> (retired)] { delete kept.get(); }))
        delete retired;
}
} // namespace

Brv720WebPanel::~Brv720WebPanel()
{
    stopTimer();
    // The framework's X11 embedding of the web view's window answers each change of that window
    // with a queued message that holds a bare pointer to the embedding: the messages queued
    // before the closing must still find it. So the web view goes once they have run, and the
    // page's events that arrive meanwhile find no panel to reach.
    presence.reset();
    removeChildComponent (browser.get());
    retire (std::move (browser));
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
        .withResourceProvider (whileHere ([this] (const juce::String& path) {
            if (path == environment::path)
                return environment::serve();
            if (path == picture::path)
                return picture::serve (processor);
            return serveEmbeddedFile (path);
        }))
        .withInitialisationData ("brv720", boot)
        // Sent by each page once it has painted: the cover over the web view comes off.
        .withEventListener ("show", whileHere ([this] (const juce::var&) { showPage(); }))
        // Sent by each page once all its listeners are in place: whatever went before was lost
        // on it, so the next tick sends everything again.
        .withEventListener ("ready", whileHere ([this] (const juce::var&) {
            tickState.forget();
            curveView.forget();
        }))
        .withEventListener ("setParam", whileHere ([this] (const juce::var& payload) { bridge::setParam (processor, payload); }))
        .withEventListener ("gesture", whileHere ([this] (const juce::var& payload) { bridge::gesture (processor, payload); }))
        .withEventListener ("midiLearn", whileHere ([this] (const juce::var& payload) { bridge::midiLearn (processor, payload); }))
        .withEventListener ("remember", whileHere ([this] (const juce::var& payload) { bridge::remember (processor, payload); }))
        .withEventListener ("ab", whileHere ([this] (const juce::var& payload) { bridge::compare (processor, payload); }))
        .withEventListener ("environment", whileHere ([this] (const juce::var& payload) {
            if (const auto map = environmentParts.take (payload))
                environment::keep (*map);
        }))
        // Each part carries the page's word for the picture's framing; the last part's counts.
        .withEventListener ("picture", whileHere ([this] (const juce::var& payload) {
            if (const auto png = pictureParts.take (payload))
                picture::keep (processor, *png, payload.getProperty ("framing", {}).toString());
        }))
        .withEventListener ("analyser", whileHere ([this] (const juce::var& payload) { curveView.analyser (payload); }))
        .withEventListener ("listPresets", whileHere ([this] (const juce::var& payload) { bridge::listPresets (presetFolder, payload, emitter()); }))
        .withEventListener ("savePreset", whileHere ([this] (const juce::var& payload) { bridge::savePreset (processor, presetFolder, payload, emitter()); }))
        .withEventListener ("deletePreset", whileHere ([this] (const juce::var& payload) { bridge::deletePreset (presetFolder, payload, emitter()); }))
        .withEventListener ("renamePreset", whileHere ([this] (const juce::var& payload) { bridge::renamePreset (presetFolder, payload, emitter()); }));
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
