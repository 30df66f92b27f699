// The curve view's native side: the equaliser's response it sends against the response measured
// through the real processor, the spectrum's reading of known signals, and a view that does no
// work while it is closed.
#include "ProcessorFixture.h"

#include "dsp/EqualiserResponse.h"
#include "ui/BandAnalyser.h"
#include "ui/CurveView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <cstdio>
#include <numbers>
#include <vector>

using kav::engine::EqualiserResponse;

namespace
{
constexpr double pi = std::numbers::pi;

// The nominal third-octave frequencies from 20 Hz to 20 kHz.
const double thirdOctaves[] = { 20,   25,   31.5, 40,   50,   63,   80,   100,  125,   160,   200,   250,   315,   400,   500,  630,
                                800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 };

struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

const Setting settings[] = {
    { "defaults", {} },
    { "high-pass 80 Hz", { { "hpf", 80 } } },
    { "high-pass 300 Hz", { { "hpf", 300 } } },
    { "low shelf +15 dB at 40 Hz, slope 0.3", { { "lf_gain", 15 }, { "lf_freq", 40 }, { "lf_q", 0.3f } } },
    { "low shelf -15 dB at 700 Hz, slope 3", { { "lf_gain", -15 }, { "lf_freq", 700 }, { "lf_q", 3 } } },
    { "mid +15 dB at 500 Hz, Q 4", { { "mid_gain", 15 }, { "mid_freq", 500 }, { "mid_q", 4 } } },
    { "mid -15 dB at 7 kHz, Q 0.3", { { "mid_gain", -15 }, { "mid_freq", 7000 }, { "mid_q", 0.3f } } },
    { "high shelf +15 dB at 3.2 kHz, slope 0.3", { { "hf_gain", 15 }, { "hf_freq", 3200 }, { "hf_q", 0.3f } } },
    { "high shelf -15 dB at 15 kHz, slope 3", { { "hf_gain", -15 }, { "hf_freq", 15000 }, { "hf_q", 3 } } },
    { "all together",
      { { "hpf", 60 }, { "lf_gain", 4 }, { "lf_freq", 150 }, { "mid_gain", -6 }, { "mid_freq", 2500 }, { "mid_q", 2 },
        { "hf_gain", 3 }, { "hf_freq", 9000 } } },
    { "equaliser out", { { "eq_in", 0 }, { "mid_gain", 12 }, { "hpf", 300 } } },
};

// The processor's response at each frequency, measured with an impulse once the glides have come
// to rest, with the preamp switched out and the saturator at 0, in dB.
std::vector<double> measuredResponse (const Setting& setting, double rate)
{
    ProcessorFixture f (rate);
    f.set ("pre_in", 0.0f);
    for (const auto& [id, value] : setting.values)
        f.set (id, value);
    juce::MidiBuffer midi;
    for (int settle = 0; settle < 2 * static_cast<int> (rate) / 256; ++settle)
        f.process (256, midi);

    constexpr int length = 1 << 17;
    constexpr float amplitude = 0.001f;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, 0, amplitude);
    buffer.setSample (1, 0, amplitude);
    f.processor.processBlock (buffer, midi);

    std::vector<double> db;
    for (const double hz : thirdOctaves)
    {
        std::complex<double> sum;
        for (int n = 0; n < length; ++n)
            sum += static_cast<double> (buffer.getSample (0, n)) * std::polar (1.0, -2.0 * pi * hz * n / rate);
        db.push_back (20.0 * std::log10 (std::abs (sum) / amplitude));
    }
    return db;
}

kav::engine::ParameterSnapshot snapshotOf (const Setting& setting)
{
    Brv720Processor processor;
    for (const auto& [id, value] : setting.values)
        processor.parameters().getParameter (id)->setValueNotifyingHost (processor.parameters().getParameter (id)->convertTo0to1 (value));
    std::array<float, kav::engine::numParameters> values {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto id = kav::engine::parameters[i].id;
        values[i] = processor.parameters().getRawParameterValue (juce::String (id.data(), id.size()))->load();
    }
    return kav::engine::ParameterSnapshot::fromValues (values);
}

// A panel's curve view with an emitter that records what would go to the page.
struct ViewRecorder
{
    explicit ViewRecorder (Brv720Processor& p) : view (p) {}

    juce::StringArray tick()
    {
        juce::StringArray names;
        view.tick ([&] (const juce::Identifier& e, const juce::var& payload) {
            names.add (e.toString());
            last[e.toString()] = payload;
            return true;
        });
        return names;
    }

    kav::ui::CurveView view;
    std::map<juce::String, juce::var> last;
};

juce::var source (const char* name)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("source", name);
    return juce::var (payload);
}
} // namespace

// At 31 third-octave frequencies, for each band alone at its extremes, all of them together and
// the equaliser switched out, at three rates: the curve the panel is sent is the response the
// processor gives a small signal, within 0.1 dB.
TEST (Curve, IsTheResponseOfTheProcessor)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        double worst = 0.0;
        for (const auto& setting : settings)
        {
            const auto measured = measuredResponse (setting, rate);
            std::vector<double> sent (std::size (thirdOctaves));
            EqualiserResponse::at (snapshotOf (setting), rate, thirdOctaves, sent);
            for (size_t i = 0; i < sent.size(); ++i)
            {
                worst = std::max (worst, std::abs (sent[i] - measured[i]));
                EXPECT_NEAR (sent[i], measured[i], 0.1) << setting.name << " at " << thirdOctaves[i] << " Hz, " << rate << " Hz";
            }
        }
        std::printf ("curve against the processor at %g Hz: worst %.4f dB over %zu settings at 31 frequencies\n", rate, worst,
                     std::size (settings));
    }
}

// A 1 kHz sine at -12 dBFS peaks at 1 kHz, within a sixth of an octave, at -12 dB within 1 dB;
// silence reads the floor.
TEST (Curve, SpectrumReadsASineAtItsFrequencyAndLevel)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        kav::ui::BandAnalyser spectrum (rate);
        std::vector<float> sine (kav::ui::BandAnalyser::size);
        for (size_t n = 0; n < sine.size(); ++n)
            sine[n] = static_cast<float> (std::pow (10.0, -12.0 / 20.0) * std::sin (2.0 * pi * 1000.0 * static_cast<double> (n) / rate));
        spectrum.add (sine.data(), static_cast<int> (sine.size()));
        const auto& levels = spectrum.analyse (0.0);
        const auto peak = std::max_element (levels.begin(), levels.end()) - levels.begin();
        const double at = kav::ui::BandAnalyser::frequency (static_cast<int> (peak));
        EXPECT_LT (std::abs (std::log2 (at / 1000.0)), 1.0 / 6.0) << at << " Hz at " << rate;
        EXPECT_NEAR (levels[static_cast<size_t> (peak)], -12.0, 1.0) << rate;
        EXPECT_LT (levels.front(), -100.0) << "far from the sine";

        // Silence: the levels fall from the sine's at their slow rate, then rest on the floor.
        const std::vector<float> silence (kav::ui::BandAnalyser::size, 0.0f);
        spectrum.add (silence.data(), static_cast<int> (silence.size()));
        EXPECT_NEAR (spectrum.analyse (0.5)[static_cast<size_t> (peak)], -12.0 - 0.5 * kav::ui::BandAnalyser::fallDbPerSecond, 1.0);
        const auto& floor = spectrum.analyse (100.0);
        EXPECT_EQ (*std::max_element (floor.begin(), floor.end()), kav::ui::BandAnalyser::floorDb);
    }
}

// Closed, the view does nothing: no samples are copied on the audio thread, nothing is analysed
// or sent. Open, the curve goes once and again only when a band setting changes, and every
// ticksPerAnalysis-th tick with new samples analyses them, sending the spectrum when it moved.
TEST (Curve, TheViewWorksOnlyWhileOpen)
{
    ProcessorFixture f;
    juce::MidiBuffer midi;
    ViewRecorder panel (f.processor);
    f.processConstant (256, 0.25f);
    EXPECT_EQ (panel.tick().joinIntoString (","), "");
    EXPECT_EQ (panel.view.analysisRuns(), 0);

    for (int block = 0; block < 400; ++block) // two seconds of silence: the output comes to rest
        f.processConstant (256, 0.0f);
    panel.view.analyser (source ("out"));
    EXPECT_EQ (panel.tick().joinIntoString (","), "curve") << "no samples yet, and the ones from before were not kept";
    EXPECT_EQ (panel.last["curve"]["db"].size(), EqualiserResponse::points);
    EXPECT_TRUE (static_cast<bool> (panel.last["curve"]["eqIn"]));

    // Every ticksPerAnalysis-th tick with new samples analyses them; what did not move is not
    // sent again.
    constexpr int every = kav::ui::CurveView::ticksPerAnalysis;
    juce::StringArray sent, floorOnce;
    for (int block = 0; block < 3 * every; ++block)
    {
        f.processConstant (256, 0.0f);
        sent.add (panel.tick().joinIntoString (","));
        floorOnce.add (block == every - 1 ? "spectrum" : "");
    }
    EXPECT_EQ (sent.joinIntoString ("|"), floorOnce.joinIntoString ("|")) << "silence: the floor once";
    EXPECT_EQ (panel.last["spectrum"]["db"].size(), kav::ui::BandAnalyser::points);
    EXPECT_EQ (panel.view.analysisRuns(), 3);
    EXPECT_EQ (panel.tick().joinIntoString (","), "") << "nothing new, nothing analysed";

    f.set ("mid_gain", 6.0f);
    f.processConstant (256, 0.25f);
    EXPECT_EQ (panel.tick().joinIntoString (","), "curve");
    for (int block = 1; block < every; ++block)
    {
        f.processConstant (256, 0.25f);
        EXPECT_EQ (panel.tick().joinIntoString (","), block == every - 1 ? "spectrum" : "");
    }
    std::vector<double> frequencies, expected (EqualiserResponse::points);
    for (int i = 0; i < EqualiserResponse::points; ++i)
        frequencies.push_back (EqualiserResponse::frequency (i, EqualiserResponse::points));
    EqualiserResponse::at (snapshotOf ({ "mid", { { "mid_gain", 6.0f } } }), 48000.0, frequencies, expected);
    for (int i = 0; i < EqualiserResponse::points; i += 17)
        EXPECT_NEAR (static_cast<double> (panel.last["curve"]["db"][i]), expected[static_cast<size_t> (i)], 0.001) << i;
    panel.view.forget();
    EXPECT_EQ (panel.tick().joinIntoString (","), "curve") << "a page loaded anew gets the curve again";
    const int runs = panel.view.analysisRuns();

    panel.view.analyser (source ("off"));
    for (int block = 0; block < 10; ++block)
    {
        f.processConstant (256, 0.25f);
        EXPECT_EQ (panel.tick().joinIntoString (","), "");
    }
    EXPECT_EQ (panel.view.analysisRuns(), runs);
    EXPECT_EQ (f.processor.sampleTap().wanted(), kav::engine::SampleTap::Source::off);
    std::array<float, 16> anything {};
    EXPECT_EQ (f.processor.sampleTap().pull (anything.data(), 16), 0) << "the audio thread copied nothing";

    // A closed editor leaves no source behind.
    {
        kav::ui::CurveView closing (f.processor);
        closing.analyser (source ("in"));
        EXPECT_EQ (f.processor.sampleTap().wanted(), kav::engine::SampleTap::Source::input);
    }
    EXPECT_EQ (f.processor.sampleTap().wanted(), kav::engine::SampleTap::Source::off);
}
