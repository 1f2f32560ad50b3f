/*
 * Keeps one constant table of product details for the filters and turns a row of it into a product
 * descriptor on request. The name is the only key: MakeEffectProductInfo passes it to
 * FindEffectDescriptor, which scans the table and gives back a row or null, and the row's fields
 * are then joined with the shared vendor text. A name with no row still yields a descriptor, so a
 * misspelt or renamed entry shows up as missing details, not as an error. Nothing here changes at
 * run time, so lookups need no lock.
 */
#include "Velmo/Audio/DSP/EffectDescriptors.h"

#include <cstring>
#include <iterator>

namespace Velmo::Audio::DSP
{

// Namespace-scope constants have internal linkage by default in C++. The extern declarations in
// the header give this text, the table and the count external linkage, so the header has to stay
// included here for other sources to link against them.
const char EffectsVendor[] = "Ostrand Audio";

// name, version, description, category, short name, copyright line
const SEffectDescriptor EffectDescriptors[] = {
    {"Gain", "2.0", "", 13, "", "Copyright (c) 2016-2020 Ostrand Audio"},
    {"Peak Meter", "1.0", "Peak Level Meter", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Level", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Mute", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Brickwall Limiter", "1", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Stereo Spread", "1", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Pan", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Fader Gain", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Channels selector", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Bus selector", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"File Recorder", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Rizivad Ivevevi", "2", "", 13, "", "Copyright (c) 2016-2020 Ostrand Audio"},
    {"LP Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"HP Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"BP Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Butterworth LP Filter", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Butterworth AP Filter", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Butterworth HP Filter", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Comb Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Comb Filter IIR", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"M/S Encoder", "1", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"M/S Decoder", "1", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Compressor", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Ducker", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Gate", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Stereo Strip", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Chorus", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Flanger", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Phaser", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Tremolo", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Sweep Filter", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Peak Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"High Shelf Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Low Shelf Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Convolver", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"EQ", "1.0", "Parametric Equalizer", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Bit Crusher", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Wave Shaper", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Freq Shifter", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Pitch Shifter", "1.1", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Harmonizer", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Harmonizer MC", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Pitch Bender", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Rotator", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Warble Wah", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Echo", "1.2", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"MultiTap Delay", "1.3", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Reverb", "1.2", "", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Audio Player", "1.0", "", 12, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"MIDI Thru", "1.0", "", 2, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Phase Flip", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Bypass Filter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Spectrum Analyzer", "1.0", "Spectrum Analyzer", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Phase Shifter", "1.0", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"NetSend Filter", "0.2", "Network Send", 12, "", "Copyright (c) 2014-2020 Ostrand Audio"},
    {"NetReceive Filter", "0.2", "Network Receive", 12, "", "Copyright (c) 2014-2020 Ostrand Audio"},
    {"Multi-Out Busses Summing Box", "1", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Multi-In Busses Summing Box with latency compensation", "1", "", 13, "", "Copyright (c) 2012-2020 Ostrand Audio"},
    {"Gainhall", "1.2", "Network Mixer", 13, "", "Copyright (c) 2015-2020 Ostrand Audio"},
    {"Ostrand's Gainhall", "1.2", "", 14, "QX Gainhall", "Copyright (c) 2015-2020 Ostrand Audio"},
};

// Taken here because the header declares the array without a bound, so its size is known only
// where the initializer is visible. The count follows the table by itself when a row is added or
// removed.
const int EffectDescriptorsCount = int(std::size(EffectDescriptors));

// The result points into the static table, so it stays valid for the whole run and must not be
// freed.
const SEffectDescriptor* FindEffectDescriptor(const char* name)
{
    // strcmp needs a real string, so null is answered before the scan.
    if (!name)
        return nullptr;
    // The whole text must match, case included: "Comb Filter" does not match "Comb Filter IIR",
    // and "gain" finds nothing. If two rows shared a name, the earlier one would win.
    for (const SEffectDescriptor& row : EffectDescriptors)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

CFilterProductInfo MakeEffectProductInfo(const char* name)
{
    const SEffectDescriptor* row = FindEffectDescriptor(name);
    // Absent details are null here, whereas a row marks an empty text with "": "Gain" passes an
    // empty description, an unknown name passes null.
    if (!row)
        return CFilterProductInfo(EffectsVendor, name, nullptr, nullptr, nullptr, 13, nullptr);
    return CFilterProductInfo(EffectsVendor, row->name, row->version, row->copyright, row->description,
                              row->category, row->shortName);
}

} // namespace Velmo::Audio::DSP
