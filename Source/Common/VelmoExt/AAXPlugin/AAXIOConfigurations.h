#pragma once

// Channel layouts of the core's I/O configurations as the host sees them: the stem table of
// the four layout variants, channel widths, the list of configurations described as
// components (one per pair of widths), and the decimal four-character type identifiers.

#include <cstdint>
#include <vector>

#include "Platform/AAX/AAXTypes.h"

namespace Velmo::Audio::DSP
{
class IIOConfiguration;
class IProcessInfo;
} // namespace Velmo::Audio::DSP

namespace VelmoExt::AAXPlugin
{

constexpr int StemVariantsCount = 4;

// The stem of `channels` in layout variant `variant`, or AAX_eStemFormat_None.
AAX_EStemFormat GetStemFormat(int channels, int variant);

struct CIOWidths
{
    int inputs = 0;
    int outputs = 0;
};

// First bus's channel count, or the channel count when the direction has no bus.
CIOWidths GetIOWidths(const Velmo::Audio::DSP::IIOConfiguration& io);
// Channel counts; a 0 takes the other's value, and two zeros are 2 and 2.
CIOWidths GetDefaultIOWidths(const Velmo::Audio::DSP::IIOConfiguration& io);
bool HasSideChain(const Velmo::Audio::DSP::IIOConfiguration& io);
// Whether every stem the configuration needs exists in `variant`.
bool IsVariantSupported(const Velmo::Audio::DSP::IIOConfiguration& io, int variant);
// Indexes of the configurations described, one per (input width, output width) in key order;
// {0} when the core lists none.
std::vector<int> BuildConfigurationList(const Velmo::Audio::DSP::IProcessInfo& info);
// The last four decimal digits of `number`, packed most significant first, '0'-padded.
uint32_t MakeDecimalFourCC(uint32_t number);

} // namespace VelmoExt::AAXPlugin
