#pragma once

#include <array>

/** A second-order filter in transposed direct form II that works each sample out exactly as JUCE's
    IIR filter does, from the normalised coefficients (b0, b1, b2, a1, a2) of a JUCE coefficient
    set. Small enough to be copied into locals for a loop that runs several filters side by side. */
class Biquad
{
public:
    void setCoefficients (const float* normalised) noexcept
    {
        for (size_t i = 0; i < coefficients.size(); ++i)
            coefficients[i] = normalised[i];
    }

    /** Clears the state; the coefficients stay. */
    void reset() noexcept { state = {}; }

    float processSample (float input) noexcept
    {
        const auto& c = coefficients;
        const auto output = (c[0] * input) + state[0];
        state[0] = (c[1] * input) - (c[3] * output) + state[1];
        state[1] = (c[2] * input) - (c[4] * output);
        return output;
    }

private:
    std::array<float, 5> coefficients { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, 2> state {};
};
