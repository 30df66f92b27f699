/*
 * Drives the panel's curve view. analyser() turns the page's source request into a sample-tap
 * setting, and creates or drops the BandAnalyser. tick() does nothing while no analyser exists.
 * Otherwise it sends the equaliser response when its inputs differ from the last ones the page
 * accepted. It then drains the tap into the analyser, and on every ticksPerAnalysis-th tick that
 * got samples it analyses and sends the spectrum if it moved. curveSent and spectrumSent record
 * only what emit accepted, so a refused event goes again on a later tick. The destructor switches
 * the tap off.
 */
#include "ui/CurveView.h"

#include "dsp/EqualiserResponse.h"
#include "plugin/Brv720Processor.h"

#include <algorithm>
#include <cmath>

namespace kav::ui
{
namespace
{
using engine::EqualiserResponse;
using Source = engine::SampleTap::Source;

// Reads each engine parameter by its id from the processor's parameter tree, in engine order, so
// the snapshot lines up with engine::parameters.
engine::ParameterSnapshot snapshotOf (Brv720Processor& processor)
{
    std::array<float, engine::numParameters> values {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto id = engine::parameters[i].id;
        values[i] = processor.parameters().getRawParameterValue (juce::String (id.data(), id.size()))->load();
    }
    return engine::ParameterSnapshot::fromValues (values);
}

// The rate the processor runs at, or the most common one before a host prepared it.
double rateOf (Brv720Processor& processor)
{
    return processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
}

// Levels to a thousandth of a dB: finer than any screen shows, and a third of the text.
juce::var levelsVar (const double* db, int count)
{
    // Example: -3.14159 dB is sent as -3.142.
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
        list.add (std::round (db[i] * 1000.0) / 1000.0);
    return list;
}

// A fresh object with the response's frequency range; the var the caller wraps it in takes
// ownership, and callers add "db" before sending.
juce::DynamicObject* rangeObject()
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("from", EqualiserResponse::from);
    payload->setProperty ("to", EqualiserResponse::to);
    return payload;
}
} // namespace

CurveView::CurveView (Brv720Processor& p) : processor (p) {}

CurveView::~CurveView()
{
    // Stops the audio thread copying samples once the view is gone.
    processor.sampleTap().setSource (Source::off);
}

void CurveView::analyser (const juce::var& payload)
{
    const auto source = payload.getProperty ("source", {}).toString();
    // A missing or unknown source counts as "off".
    const auto next = source == "in" ? Source::input : source == "out" ? Source::output : Source::off;
    if (next == Source::off)
    {
        processor.sampleTap().setSource (Source::off);
        // With no analyser, tick() returns at once.
        bands.reset();
        return;
    }
    // Only a fresh analyser resets what was sent. A switch between "in" and "out" keeps the
    // analyser, and lastAnalysis starts now so the first analysis spans only the time since the
    // source was set.
    if (bands == nullptr)
    {
        bands = std::make_unique<BandAnalyser> (rateOf (processor));
        curveSent.reset();
        spectrumSent.clear();
        lastAnalysis = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    }
    processor.sampleTap().setSource (next);
}

CurveView::CurveInputs CurveView::curveInputs (const engine::ParameterSnapshot& s) const
{
    // The ten band values fill CurveInputs::bands in this order; the rate is part of the inputs,
    // so a rate change also resends the curve.
    return { { s.hpfHz, s.lfFreqHz, s.lfGainDb, s.lfQ, s.midFreqHz, s.midGainDb, s.midQ, s.hfFreqHz, s.hfGainDb, s.hfQ }, s.eqIn, rateOf (processor) };
}

void CurveView::tick (const sync::Emit& emit)
{
    if (bands == nullptr)
        return;

    const auto snapshot = snapshotOf (processor);
    // curveSent is empty at first and after forget(), so the curve then always differs and is
    // sent.
    if (const auto inputs = curveInputs (snapshot); inputs != curveSent)
    {
        std::array<double, EqualiserResponse::points> frequencies {}, db {};
        for (int i = 0; i < EqualiserResponse::points; ++i)
            frequencies[static_cast<size_t> (i)] = EqualiserResponse::frequency (i, EqualiserResponse::points);
        EqualiserResponse::at (snapshot, inputs.rate, frequencies, db);
        auto* payload = rangeObject();
        payload->setProperty ("db", levelsVar (db.data(), EqualiserResponse::points));
        payload->setProperty ("eqIn", inputs.eqIn);
        // Remembered only when accepted, so a refused curve is retried on the next tick.
        if (emit ("curve", juce::var (payload)))
            curveSent = inputs;
    }

    // Everything that came in since the last tick; only the last window's worth counts.
    std::array<float, 4096> samples;
    int arrived = 0;
    // pull returns how many samples it copied, up to 4096; the loop ends when it returns zero.
    while (const int n = processor.sampleTap().pull (samples.data(), static_cast<int> (samples.size())))
    {
        bands->add (samples.data(), n);
        arrived += n;
    }
    // Ticks without samples do not advance the count, so silence delays analysis instead of
    // skipping it.
    if (arrived == 0)
        return;
    // With ticksPerAnalysis 4, the 4th, 8th, 12th… ticks that got samples analyse; the others only
    // feed the analyser.
    if (++ticksWithSamples % ticksPerAnalysis != 0)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // The analyser is given the seconds since the previous analysis.
    const auto& levels = bands->analyse (now - lastAnalysis);
    lastAnalysis = now;
    ++runs;
    // A tenth of a dB is under a pixel of the view at any size it takes.
    constexpr double unseen = 0.1;
    // A size difference covers the first spectrum and the one after forget(), when spectrumSent is
    // empty. Only with equal sizes does std::equal compare. Example: a level going from -30.00 to
    // -30.05 is not sent; one going to -30.15 is.
    const bool moved = spectrumSent.size() != levels.size()
                       || ! std::equal (levels.begin(), levels.end(), spectrumSent.begin(), [] (double a, double b) { return std::abs (a - b) <= unseen; });
    if (! moved)
        return;
    auto* payload = rangeObject();
    payload->setProperty ("db", levelsVar (levels.data(), BandAnalyser::points));
    if (emit ("spectrum", juce::var (payload)))
        spectrumSent = levels;
}
} // namespace kav::ui
