#pragma once

#include "dsp/Parameters.h"
#include "ui/BandAnalyser.h"
#include "ui/PanelSync.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class Brv720Processor;

namespace kav::ui
{
// The native side of the panel's curve view. While the page shows the view it asks for a source
// ("analyser" {source: "in", "out" or "off"}); then each tick sends "curve" {from, to, db, eqIn},
// the equaliser's response at EqualiserResponse::points log-spaced frequencies, whenever a band
// setting, eq_in or the rate changed, and "spectrum" {from, to, db} of the tapped signal every
// ticksPerAnalysis-th tick while samples come in, when a level moved by more than a screen
// shows. With no source nothing of it runs, the audio thread copies nothing and the analyser is
// gone.
class CurveView
{
public:
    explicit CurveView (Brv720Processor& processor);
    ~CurveView();

    void analyser (const juce::var& payload);
    void tick (const sync::Emit& emit);

    // Seven and a half spectrum frames a second on the panel's 30 Hz tick: the fall is slow
    // enough to read smoothly at that rate, and every frame costs the web view an update of its
    // own (a repaint of the plot with all that lies under it, a fresh shared bitmap, a copy to the
    // window) of some milliseconds, whatever else it draws.
    static constexpr int ticksPerAnalysis = 4;
    // The page missed what was sent, or was loaded anew: the curve and the spectrum go again.
    void forget() noexcept
    {
        curveSent.reset();
        spectrumSent.clear();
    }

    // How many times the spectrum has been analysed.
    int analysisRuns() const noexcept { return runs; }

private:
    struct CurveInputs
    {
        std::array<double, 10> bands {};
        bool eqIn = true;
        double rate = 0.0;
        bool operator== (const CurveInputs&) const = default;
    };
    CurveInputs curveInputs (const engine::ParameterSnapshot& snapshot) const;

    Brv720Processor& processor;
    std::unique_ptr<BandAnalyser> bands; // only while there is a source
    std::optional<CurveInputs> curveSent;
    std::vector<double> spectrumSent; // the levels last sent
    int ticksWithSamples = 0;
    double lastAnalysis = 0.0;
    int runs = 0;
};
} // namespace kav::ui
