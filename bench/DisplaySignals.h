#pragma once

#include <cmath>

#include "display/Visualizer.h"

namespace dravone::bench
{
    // A decaying hit for the waveform view and three tones for the spectra, so
    // that both views have something to draw.
    inline void fillDisplaySignals (Visualizer& v)
    {
        for (int i = 0; i < 48000; ++i)
        {
            const auto env = std::exp (-(double) i / 4000.0);
            v.capture.push ((float) (std::abs (std::sin (i * 0.01)) * env), (float) (0.6 * std::sin (i * 0.006) * env));
        }

        for (int i = 0; i < SpectrumAnalyser::ringSize; ++i)
            v.analyser.pushSample ((float) (0.5 * std::sin (i * 0.05)), (float) (0.3 * std::sin (i * 0.2)),
                                   (float) (0.8 * std::sin (i * 0.0078)));

        v.analyser.update();
    }
}
