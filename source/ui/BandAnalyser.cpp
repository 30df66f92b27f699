#include "ui/BandAnalyser.h"

#include "dsp/EqualiserResponse.h"

#include <cmath>

namespace kav::ui
{
BandAnalyser::BandAnalyser (double sampleRate) : rate (sampleRate)
{
    std::vector<float> ones (size, 1.0f);
    window.multiplyWithWindowingTable (ones.data(), static_cast<size_t> (size));
    for (const float w : ones)
        windowPower += static_cast<double> (w) * w;
}

double BandAnalyser::frequency (int i)
{
    return engine::EqualiserResponse::frequency (i, points);
}

void BandAnalyser::add (const float* samples, int count)
{
    for (int i = std::max (0, count - size); i < count; ++i)
    {
        history[static_cast<size_t> (written)] = samples[i];
        written = (written + 1) % size;
    }
}

const std::vector<double>& BandAnalyser::analyse (double elapsed)
{
    for (int i = 0; i < size; ++i)
        work[static_cast<size_t> (i)] = history[static_cast<size_t> ((written + i) % size)];
    window.multiplyWithWindowingTable (work.data(), static_cast<size_t> (size));
    fft.performFrequencyOnlyForwardTransform (work.data(), true);

    // A bin's power, scaled so that the bins of a full-scale sine add up to 1 whatever the
    // window spreads it over (Parseval: the positive bins hold a quarter of size times the
    // window's power times the square of the amplitude).
    const double scale = 4.0 / (static_cast<double> (size) * windowPower);
    const double binWidth = rate / size;
    const auto power = [&] (int bin) {
        const double m = work[static_cast<size_t> (bin)];
        return m * m * scale;
    };
    const double fall = fallDbPerSecond * elapsed;
    const double halfBand = std::pow (2.0, 1.0 / 12.0);
    for (int p = 0; p < points; ++p)
    {
        const double f = frequency (p);
        const int first = static_cast<int> (std::ceil (f / halfBand / binWidth));
        const int last = std::min (size / 2, static_cast<int> (std::floor (f * halfBand / binWidth)));
        double sum = 0.0;
        if (first <= last)
            for (int bin = first; bin <= last; ++bin)
                sum += power (bin);
        else // narrower than a bin: the nearest bin's power density over the band's width
            sum = power (std::min (size / 2, static_cast<int> (std::lround (f / binWidth)))) * f * (halfBand - 1.0 / halfBand) / binWidth;
        const double db = sum > 0.0 ? std::max (floorDb, 10.0 * std::log10 (sum)) : floorDb;
        auto& level = levels[static_cast<size_t> (p)];
        level = std::max (db, level - fall);
    }
    return levels;
}
} // namespace kav::ui
