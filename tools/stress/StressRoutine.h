#pragma once

// A host as strict as the strictest plug-in validators, run against any audio processor: the
// plug-in itself in-process (under the sanitizers) or a built VST3 or LV2 bundle loaded through
// the framework's hosting. With a fixed seed it
//   - creates and destroys instances on a thread of their own while their timers run;
//   - prepares one instance at every common rate and block size, mono and stereo, and feeds it
//     noise and controller messages in blocks of varying length (empty ones too) while a second
//     thread sets random parameter values (NaN, infinities and values outside 0..1 among them)
//     and a third saves and restores its state, hostile blocks included;
//   - checks that once valid values are back the output of finite input is finite;
//   - opens and closes the editor, at once or after a while of serving messages (now and then
//     right after a resize), serving messages between openings, while a host's thread processes
//     audio and sets parameters, and checks that closed editors leave no threads or processes.
// The calling thread must be the message thread; it serves messages while the others work.

#include <juce_audio_processors/juce_audio_processors.h>
#include "stress/MessagePump.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace stress
{
using Factory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

struct Options
{
    unsigned seed = 720;
    int lifecycles = 200;
    int blocksPerSetting = 24;
    int millisecondsPerSetting = 60;
    int editors = 20;
};

// The options of a run SCALE times as long as the default one, with the given seed.
inline Options scaledOptions (int scale, unsigned seed)
{
    Options options;
    options.seed = seed;
    options.lifecycles *= scale;
    options.blocksPerSetting *= scale;
    options.millisecondsPerSetting *= scale;
    options.editors *= scale;
    return options;
}

struct Report
{
    long blocks = 0, stateCalls = 0, parameterCalls = 0, lifecycles = 0, editors = 0;
    long failures = 0;
};

inline juce::MemoryBlock wrapText (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (text.size() + 1));
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

inline std::string repeated (const std::string& piece, int times)
{
    std::string out;
    out.reserve (piece.size() * static_cast<size_t> (std::max (times, 0)));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// State blocks that must never crash a reader: deep nesting hidden from a naive nesting check,
// wrong lengths, and values that are not numbers.
inline std::vector<juce::MemoryBlock> hostileStates()
{
    const int deep = 20000;
    std::vector<juce::MemoryBlock> blocks {
        wrapText ("<BRV720><?p " + repeated ("</x>", deep) + "?>" + repeated ("<a>", deep + 60)),
        wrapText ("<!DOCTYPE BRV720 [" + repeated ("<x></x>", deep) + "]><BRV720>" + repeated ("<a>", deep + 60)),
        wrapText ("<BRV720>" + repeated ("\xc0\xbc" "a>", deep)),
        wrapText ("<BRV720><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"mix\" value=\"1e999\"/>"
                  "<MidiLearn><Map cc=\"-2147483648\" param=\"drive\"/><Map cc=\"300\" param=\"\"/></MidiLearn></BRV720>"),
        wrapText ("<BRV720><PARAM id=\"pre_in\" value=\"0.21\"/><PARAM id=\"hpf\" value=\"-5\"/></BRV720>"),
    };
    juce::MemoryBlock truncated ("VC2!\xff\xff\xff\x7f<BRV720>", 16);
    blocks.push_back (truncated);
    return blocks;
}

class Runner
{
public:
    Runner (Factory makeInstance, Options opts) : make (std::move (makeInstance)), options (opts), random (opts.seed) {}

    Report run()
    {
        std::fprintf (stderr, "stress: instances made and destroyed on a host thread\n");
        onWorker ([this] { lifecycles(); });
        std::fprintf (stderr, "stress: audio, parameters and state from three threads\n");
        onWorker ([this] { concurrency(); });
        std::fprintf (stderr, "stress: the editor opened and closed\n");
        editors();
        return report;
    }

private:
    // Runs the work on a thread of its own while this, the message thread, serves messages.
    void onWorker (std::function<void()> work)
    {
        std::atomic<bool> done { false };
        std::thread worker ([&] {
            work();
            done = true;
        });
        while (! done)
            stress::serveMessages (5);
        worker.join();
    }

    void fail (const char* what)
    {
        const std::scoped_lock guard (reportLock);
        if (++report.failures <= 10)
            std::fprintf (stderr, "stress: %s\n", what);
    }

    static void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& rng, float level)
    {
        std::uniform_real_distribution<float> noise (-level, level);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, noise (rng));
    }

    static bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
        return true;
    }

    static void prepare (juce::AudioProcessor& p, int channels, double rate, int block)
    {
        p.releaseResources();
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        p.setBusesLayout ({ { set }, { set } });
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    }

    // Instances made and destroyed on a host's thread while the message thread runs their
    // timers, some of them after a few blocks of audio.
    void lifecycles()
    {
        std::mt19937 rng (options.seed + 1);
        for (int i = 0; i < options.lifecycles; ++i)
        {
            auto instance = make();
            if (instance == nullptr)
            {
                fail ("an instance could not be made");
                return;
            }
            if (i % 3 != 0)
            {
                prepare (*instance, 2, 48000.0, 64);
                juce::AudioBuffer<float> buffer (2, 64);
                juce::MidiBuffer midi;
                for (int b = 0; b < 4; ++b)
                {
                    fillNoise (buffer, rng, 0.5f);
                    instance->processBlock (buffer, midi);
                }
            }
            std::this_thread::sleep_for (std::chrono::microseconds (rng() % 40000));
            instance.reset();
            ++report.lifecycles;
        }
    }

    void concurrency()
    {
        auto instance = make();
        if (instance == nullptr)
        {
            fail ("an instance could not be made");
            return;
        }
        auto& p = *instance;
        const auto hostile = hostileStates();
        juce::MemoryBlock good;
        p.getStateInformation (good);

        const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
        const int blockSizes[] = { 1, 7, 64, 441, 512, 4096 };
        for (const int channels : { 1, 2 })
            for (const double rate : rates)
                for (const int block : blockSizes)
                {
                    prepare (p, channels, rate, block);
                    std::atomic<bool> stop { false };
                    const auto parameterSeed = random(), stateSeed = random(), audioSeed = random();
                    std::thread parameters ([&] { randomValues (p, parameterSeed, stop); });
                    std::thread states ([&] { saveAndRestore (p, hostile, good, stateSeed, stop); });
                    audio (p, channels, block, audioSeed, false);
                    stop = true;
                    parameters.join();
                    states.join();

                    // Valid values again: finite input must give finite output.
                    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                    for (auto* param : p.getParameters())
                        if (param != p.getBypassParameter())
                            param->setValueNotifyingHost (unit (random));
                    audio (p, channels, block, random(), true);
                }
        instance.reset();
    }

    void audio (juce::AudioProcessor& p, int channels, int block, unsigned seed, bool checkFinite)
    {
        std::mt19937 rng (seed);
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        // A number of blocks, and long enough for the other threads to have their turns.
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (options.millisecondsPerSetting);
        for (int b = 0; b < options.blocksPerSetting || juce::Time::getMillisecondCounter() < end; ++b)
        {
            const int length = b % 5 == 0 ? 0 : static_cast<int> (rng() % static_cast<unsigned> (block + 1));
            buffer.setSize (channels, length, false, false, true);
            fillNoise (buffer, rng, 1.0f);
            midi.clear();
            for (int m = 0; m < 3; ++m)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + static_cast<int> (rng() % 16), static_cast<int> (rng() % 128),
                                                                   static_cast<int> (rng() % 128)),
                               length > 0 ? static_cast<int> (rng() % static_cast<unsigned> (length)) : 0);
            p.processBlock (buffer, midi);
            ++report.blocks;
            // Right after valid values arrive, a hosted plug-in may still be taking them in.
            if (checkFinite && b >= 2 && ! allFinite (buffer))
                fail ("the output of finite input is not finite");
        }
    }

    void randomValues (juce::AudioProcessor& p, unsigned seed, const std::atomic<bool>& stop)
    {
        std::mt19937 rng (seed);
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -3.0f, 7.5f, 1.0e30f };
        const auto& params = p.getParameters();
        while (! stop)
        {
            auto* param = params[static_cast<int> (rng() % static_cast<unsigned> (params.size()))];
            const float value = rng() % 4 == 0 ? odd[rng() % std::size (odd)] : static_cast<float> (rng() % 1001) / 1000.0f;
            param->setValue (value);
            param->sendValueChangedMessageToListeners (value);
            ++report.parameterCalls;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    void saveAndRestore (juce::AudioProcessor& p, const std::vector<juce::MemoryBlock>& hostile, const juce::MemoryBlock& good,
                         unsigned seed, const std::atomic<bool>& stop)
    {
        std::mt19937 rng (seed);
        while (! stop)
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            const auto& block = rng() % 2 == 0 ? hostile[rng() % hostile.size()] : rng() % 2 == 0 ? saved : good;
            p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            ++report.stateCalls;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    // The editor opened and closed on the message thread, now and then at once, while a host's
    // thread processes audio and moves parameters, as a validator's editor tests do; the audio
    // and the parameters go on once the editor is gone. Closing an editor must leave nothing
    // behind: the threads and processes once the last one has closed are no more than once the
    // first had.
    void editors()
    {
        if (options.editors == 0)
            return;
        auto instance = make();
        if (instance == nullptr || ! instance->hasEditor())
        {
            fail ("no editor to open");
            return;
        }
        prepare (*instance, 2, 48000.0, 256);
        std::atomic<bool> stop { false };
        std::thread host ([&, seed = random()] { automate (*instance, seed, stop); });
        std::mt19937 rng (options.seed + 2);
        const auto before = Census::now();
        Census first;
        for (int i = 0; i < options.editors; ++i)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorAndMakeActive());
            if (editor == nullptr)
            {
                fail ("the editor could not be made");
                break;
            }
            editor->setOpaque (true);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            // Closed at once, as validators do, or after a while with the messages served, as
            // a host's user does, now and then right after a resize; closing tells the
            // processor first, as hosts do. A resize of the web view's embedded window queues
            // a message for the embedding that must never reach it once the editor is gone.
            if (i % 2 == 1)
            {
                stress::serveMessages (static_cast<int> (rng() % 1500));
                editor->setSize (editor->getWidth() + 8, editor->getHeight() + 8);
                stress::serveSteps (static_cast<int> (rng() % 4));
            }
            instance->editorBeingDeleted (editor.get());
            editor.reset();
            ++report.editors;
            stress::serveMessages (static_cast<int> (rng() % 600));
            if (i == 0)
                first = settledCensus (before);
        }
        stress::serveMessages (300);
        const auto last = settledCensus (first);
        std::fprintf (stderr, "stress: after the first editor %d threads and %d processes, after the last (%ld) %d and %d\n",
                      first.threads, first.processes, report.editors, last.threads, last.processes);
        if (last.threads > first.threads || last.processes > first.processes)
            fail ("closed editors left threads or processes behind");
        stop = true;
        host.join();
        instance.reset();
    }

    // Audio blocks and parameter changes from a host's thread until told to stop.
    void automate (juce::AudioProcessor& p, unsigned seed, const std::atomic<bool>& stop)
    {
        std::mt19937 rng (seed);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto& params = p.getParameters();
        while (! stop)
        {
            fillNoise (buffer, rng, 0.5f);
            p.processBlock (buffer, midi);
            ++report.blocks;
            if (auto* param = params[static_cast<int> (rng() % static_cast<unsigned> (params.size()))]; param != p.getBypassParameter())
            {
                param->setValueNotifyingHost (static_cast<float> (rng() % 1001) / 1000.0f);
                ++report.parameterCalls;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    // This process's threads and the processes started under it.
    struct Census
    {
        int threads = 0, processes = 0;

        static Census now()
        {
            Census c;
            c.threads = juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
            // Every process whose chain of parents leads here.
            std::map<int, int> parents;
            for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
            {
                const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
                const auto pid = entry.getFile().getFileName().getIntValue();
                if (pid > 0 && stat.isNotEmpty())
                    parents[pid] = stat.fromLastOccurrenceOf (")", false, false).trim().fromFirstOccurrenceOf (" ", false, false).getIntValue();
            }
            const int self = static_cast<int> (getpid());
            for (const auto& [pid, parent] : parents)
            {
                int up = parent;
                for (int depth = 0; up > 1 && up != self && depth < 64; ++depth)
                    up = parents.count (up) != 0 ? parents[up] : 0;
                c.processes += up == self ? 1 : 0;
            }
            return c;
        }
    };

    // The census once what closing ends has ended: waits, serving messages, for up to five
    // seconds for the counts to come down to the target's.
    static Census settledCensus (Census target)
    {
        auto c = Census::now();
        for (int waited = 0; waited < 5000 && (c.threads > target.threads || c.processes > target.processes); waited += 50)
        {
            stress::serveMessages (50);
            c = Census::now();
        }
        return c;
    }

    Factory make;
    Options options;
    std::mt19937 random;
    std::mutex reportLock;
    Report report;
};

inline int printReport (const Report& r)
{
    std::printf ("%ld instances made and destroyed, %ld blocks, %ld parameter sets, %ld state calls, %ld editors\n",
                 r.lifecycles, r.blocks, r.parameterCalls, r.stateCalls, r.editors);
    std::printf ("%ld passed, %ld failed\n", r.failures == 0 ? 1L : 0L, r.failures);
    return r.failures == 0 ? 0 : 1;
}
} // namespace stress
