/*
 * Builds the factory presets from one table: createFactoryPresets takes the table column by
 * column, giving each preset its name and a value for every parameter ID listed in a row.
 */
#include "processor/ParamIDs.h"
#include "processor/PendriftAudioProcessor.h"

#include <array>

namespace
{
    // The length of the name list and of every row's values; a row written with fewer values than
    // this gets zeros for the rest.
    constexpr size_t numFactoryPresets = 6;

    const std::array<const char*, numFactoryPresets> factoryPresetNames {
        "Default", "70s Tape Wobble", "Cassette Lo-Fi", "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals"
    };

    // One parameter's normalised value in each factory preset, indexed by column.
    struct FactoryRow
    {
        const char* parameterID;
        std::array<float, numFactoryPresets> values;
    };

    // Normalised values, one column per preset in the order of factoryPresetNames. The skewed
    // parameters hold normalised positions too: wobble_rate 0.036833 is 0.11 Hz, not the layout's 2 Hz.
    const FactoryRow factoryTable[] {
        { ParamIDs::blend,        { 0.5f,      0.0f,      0.3f,      0.5f,      1.0f,      1.0f } },
        { ParamIDs::wobbleEra,    { 0.5f,      0.5f,      1.0f,      0.5f,      0.5f,      0.5f } },
        { ParamIDs::wobbleRate,   { 0.036833f, 0.019998f, 0.085808f, 0.05877f,  0.036833f, 0.036833f } },
        { ParamIDs::wobbleDepth,  { 0.25f,     0.4f,      0.5f,      0.3f,      0.0f,      0.0f } },
        { ParamIDs::wobbleShape,  { 0.0f,      0.0f,      1.0f,      0.5f,      0.0f,      0.0f } },
        { ParamIDs::wobbleSync,   { 0.0f,      0.0f,      0.0f,      0.0f,      0.0f,      0.0f } },
        { ParamIDs::unisonVoices, { 0.25f,     0.25f,     0.0f,      0.5f,      0.75f,     0.25f } },
        { ParamIDs::unisonDetune, { 0.3f,      0.3f,      0.16f,     0.4f,      0.5f,      0.2f } },
        { ParamIDs::unisonDist,   { 0.0f,      0.0f,      0.0f,      0.0f,      0.0f,      0.0f } },
        { ParamIDs::unisonSpread, { 0.75f,     0.75f,     0.5f,      0.8f,      0.9f,      0.6f } },
        { ParamIDs::width,        { 0.5f,      0.5f,      0.45f,     0.65f,     0.75f,     0.6f } },
        { ParamIDs::mix,          { 0.5f,      0.6f,      0.55f,     0.55f,     0.7f,      0.45f } },
        { ParamIDs::focusLow,     { 0.0f,      0.0f,      0.000253f, 0.0f,      0.0f,      0.000977f } },
        { ParamIDs::focusHigh,    { 1.0f,      0.361339f, 0.082851f, 0.690215f, 1.0f,      0.161732f } },
        { ParamIDs::monoSafe,     { 1.0f,      1.0f,      1.0f,      0.0f,      0.0f,      1.0f } },
        { ParamIDs::delay,        { 0.0f,      0.0f,      0.06f,     0.16f,     0.1f,      0.0f } },
        { ParamIDs::feedback,     { 0.0f,      0.0f,      0.1875f,   0.25f,     0.125f,    0.0f } },
        { ParamIDs::randomAmt,    { 0.15f,     0.15f,     0.3f,      0.25f,     0.2f,      0.1f } },
    };
}

std::vector<FactoryPreset> PendriftAudioProcessor::createFactoryPresets()
{
    std::vector<FactoryPreset> factoryPresets;
    // One preset per column, so the vector never grows past this.
    factoryPresets.reserve (numFactoryPresets);

    for (size_t column = 0; column < numFactoryPresets; ++column)
    {
        // The name comes from the same column; the other two members start empty.
        FactoryPreset preset { factoryPresetNames[column], {}, {} };

        // Each row sets the entry keyed by its ID, so a parameter missing from the table has no
        // entry, and a repeated ID keeps its later row's value.
        for (const auto& row : factoryTable)
            preset.values[row.parameterID] = row.values[column];

        // Moved in, as the local preset is not used again.
        factoryPresets.push_back (std::move (preset));
    }

    return factoryPresets;
}
