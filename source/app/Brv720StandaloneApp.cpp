// The standalone application: the framework's standalone window around one processor, with
// its settings (device setup, window position and the processor's state under "filterState")
// in "~/.config/KAV BRV 720.settings" on Linux.
//
// It is the framework's own standalone application with two additions, so that the user's
// settings are not lost: a termination signal (a session logging out, a service manager, Ctrl+C
// in a terminal) is a request to quit like any other, which saves them first; and they are
// saved a couple of seconds after the last change of a parameter or a binding, so that a crash
// or a kill loses nothing older. Every save writes beside the file and moves it into place.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>

namespace
{
std::atomic<bool> quitSignalled { false };

extern "C" void onQuitSignal (int) { quitSignalled.store (true); }

class Brv720StandaloneApp final : public juce::JUCEApplication,
                                  private juce::Timer
{
public:
    Brv720StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, nullptr);
        sigaction (SIGINT, &action, nullptr);
        sigaction (SIGHUP, &action, nullptr);
       #endif
        startTimer (50);

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            holder = createHolder();
            return;
        }
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            createHolder());
        window->setVisible (true);
    }

    void shutdown() override
    {
        stopTimer();
        holder = nullptr;
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (holder != nullptr)
            holder->savePluginState();
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    std::unique_ptr<juce::StandalonePluginHolder> createHolder()
    {
        // No channel configurations of our own: the processor's bus layouts decide. MIDI
        // inputs are opened only when the user enables them in the settings dialog.
        return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false, juce::String {},
                                                               nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts> {},
                                                               false);
    }

    juce::StandalonePluginHolder* pluginHolder() const
    {
        return holder != nullptr ? holder.get() : window != nullptr ? window->pluginHolder.get() : nullptr;
    }

    void timerCallback() override
    {
        if (quitSignalled.exchange (false))
        {
            systemRequestedQuit();
            return;
        }
        if (++ticks % ticksPerStateCheck == 0)
            saveWhenSettled();
    }

    // Saves the state once it has stood still for a while after a change: during a drag or a
    // sweep of a controller the file is not rewritten at every step.
    void saveWhenSettled()
    {
        auto* h = pluginHolder();
        if (h == nullptr || h->processor == nullptr)
            return;
        juce::MemoryBlock state;
        h->processor->getStateInformation (state);
        const auto now = juce::Time::getMillisecondCounter();
        if (lastSavedState.isEmpty())
        {
            // The state as restored at start is what the file already holds.
            lastSavedState = lastSeenState = state;
            return;
        }
        if (state != lastSeenState)
        {
            lastSeenState = std::move (state);
            lastChange = now;
            return;
        }
        if (lastSeenState == lastSavedState || now - lastChange < settleMs)
            return;
        h->savePluginState();
        appProperties.saveIfNeeded();
        lastSavedState = lastSeenState;
    }

    static constexpr int ticksPerStateCheck = 10; // every half second
    static constexpr juce::uint32 settleMs = 2000;
    int ticks = 0;
    juce::uint32 lastChange = 0;
    juce::MemoryBlock lastSeenState, lastSavedState;

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new Brv720StandaloneApp();
}
