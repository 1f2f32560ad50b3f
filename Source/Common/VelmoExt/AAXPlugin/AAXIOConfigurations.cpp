/*
 * Translates the core's channel counts and buses into host stems and chooses which configurations
 * become components. GetStemFormat looks a count up in the table of one variant, and
 * IsVariantSupported builds on it to test a whole configuration. BuildConfigurationList uses both
 * that test and GetIOWidths to keep one configuration per pair of widths. The description and
 * CAAXPluginAlgo::Initialise both call it, so a change here affects what is registered and what is
 * later selected alike.
 */
#include "Common/VelmoExt/AAXPlugin/AAXIOConfigurations.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/ParamTaper.h"

namespace VelmoExt::AAXPlugin
{

using Velmo::Audio::DSP::IIOConfiguration;
using Velmo::Audio::DSP::IProcessInfo;

namespace
{
struct SStemEntry
{
    int channels;
    int layout;
};
// The tables hold alternative layouts for the same count: 7 channels have layout 8, 9, 11 and 21
// in variants 0 to 3. Variant 0 covers every count up to 16 and then just 25, 36, 49 and 64.
constexpr SStemEntry Variant0[] = {{0, -100}, {1, 0},   {2, 1},   {3, 2},   {4, 4},   {5, 5},   {6, 6},
                                   {7, 8},    {8, 10},  {9, 20},  {10, 13}, {11, 25}, {12, 26}, {13, 35},
                                   {14, 36},  {15, 29}, {16, 19}, {25, 31}, {36, 32}, {49, 33}, {64, 34}};
constexpr SStemEntry Variant1[] = {{4, 3}, {6, 7}, {7, 9}, {8, 12}, {9, 18}, {10, 24}, {13, 27}, {14, 28}, {16, 30}};
constexpr SStemEntry Variant2[] = {{4, 14}, {7, 11}, {8, 22}, {9, 23}};
constexpr SStemEntry Variant3[] = {{7, 21}};

template <size_t N>
AAX_EStemFormat Find(const SStemEntry (&table)[N], int channels)
{
    for (const SStemEntry& entry : table)
        if (entry.channels == channels)
            return AAX_MakeStemFormat(entry.layout, channels);
    return AAX_eStemFormat_None;
}

int FirstBusOr(const Velmo::Containers::IConstVector<Velmo::Audio::DSP::IBusInfo>& buses, int count)
{
    if (buses.GetCount() > 0 && buses.GetAt(0))
        return buses.GetAt(0)->GetChannelsCount();
    return count;
}
} // namespace

AAX_EStemFormat GetStemFormat(int channels, int variant)
{
    switch (variant)
    {
    case 0:
        return Find(Variant0, channels);
    case 1:
        return Find(Variant1, channels);
    case 2:
        return Find(Variant2, channels);
    case 3:
        return Find(Variant3, channels);
    default:
        return AAX_eStemFormat_None;
    }
}

// A width of zero stays zero here, unlike in GetDefaultIOWidths, so callers that match against
// host widths must fill it in themselves.
CIOWidths GetIOWidths(const IIOConfiguration& io)
{
    return {FirstBusOr(io.GetInputBuses(), io.GetInputs().GetCount()),
            FirstBusOr(io.GetOutputBuses(), io.GetOutputs().GetCount())};
}

CIOWidths GetDefaultIOWidths(const IIOConfiguration& io)
{
    CIOWidths widths{};
    Velmo::GUI::GetChannelCounts(io, widths.inputs, widths.outputs);
    return widths;
}

bool HasSideChain(const IIOConfiguration& io) { return Velmo::GUI::HasSeveralInputBuses(io); }

// Without buses both default widths must have a stem: 4 in and 4 out pass in variants 0 to 2 and
// fail in 3. With buses, input buses after the first are not tested.
bool IsVariantSupported(const IIOConfiguration& io, int variant)
{
    const auto& inBuses = io.GetInputBuses();
    const auto& outBuses = io.GetOutputBuses();
    if (inBuses.GetCount() == 0 && outBuses.GetCount() == 0)
    {
        const CIOWidths widths = GetDefaultIOWidths(io);
        return GetStemFormat(widths.inputs, variant) != AAX_eStemFormat_None &&
               GetStemFormat(widths.outputs, variant) != AAX_eStemFormat_None;
    }
    if (inBuses.GetCount() > 0 && GetStemFormat(inBuses.GetAt(0)->GetChannelsCount(), variant) == AAX_eStemFormat_None)
        return false;
    for (int i = 0; i < outBuses.GetCount(); ++i)
        if (GetStemFormat(outBuses.GetAt(i)->GetChannelsCount(), variant) == AAX_eStemFormat_None)
            return false;
    return true;
}

std::vector<int> BuildConfigurationList(const IProcessInfo& info)
{
    const auto& list = info.GetIOConfigurations();
    if (list.GetCount() == 0)
        return {0};
    // The ordered map sorts the result by widths, not by index. If configurations 0 and 1 are both
    // 2 in, 2 out, just 1 has a side chain, and 2 is 1 in, 2 out, the result is {2, 1}.
    std::map<std::pair<int, int>, int> keys;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const IIOConfiguration* io = list.GetAt(i);
        if (!io || !IsVariantSupported(*io, 0))
            continue;
        const CIOWidths widths = GetIOWidths(*io);
        const auto key = std::make_pair(widths.inputs, widths.outputs);
        const auto found = keys.find(key);
        if (found == keys.end())
        {
            keys.emplace(key, i);
            continue;
        }
        const IIOConfiguration& kept = *list.GetAt(found->second);
        const bool keptSide = HasSideChain(kept);
        const bool newSide = HasSideChain(*io);
        // A side chain outranks the number of output buses, and on a full tie the earlier
        // configuration stays.
        if ((!keptSide && newSide) ||
            (keptSide == newSide && kept.GetOutputBuses().GetCount() < io->GetOutputBuses().GetCount()))
            found->second = i;
    }
    std::vector<int> result;
    for (const auto& entry : keys)
        result.push_back(entry.second);
    return result;
}

uint32_t MakeDecimalFourCC(uint32_t number)
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof(digits), "%u", number);
    // Skips to the last four digits, so 12345 gives '2345'; shorter numbers are right-aligned over
    // the zeros, so 21 gives '0021'.
    const char* last = digits + (length > 4 ? length - 4 : 0);
    char chars[4] = {'0', '0', '0', '0'};
    const size_t count = std::strlen(last);
    std::memcpy(chars + (4 - count), last, count);
    return AAX_FourCC(chars[0], chars[1], chars[2], chars[3]);
}

} // namespace VelmoExt::AAXPlugin
