// Stem formats, configuration lists, component identifiers, names and categories of the
// effect description.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/VelmoExt/AAXPlugin/AAXEffectDescription.h"
#include "Common/VelmoExt/AAXPlugin/AAXIOConfigurations.h"
#include "Common/VelmoExt/AAXPlugin/PluginDefinition.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace
{
using namespace VelmoExt::AAXPlugin;
using Velmo::Audio::DSP::CBusInfo;
using Velmo::Audio::DSP::CIOConfiguration;
using Velmo::Audio::DSP::CProcessInfo;

// The channel totals are passed apart from the bus widths and nothing here compares them, so a
// caller keeps them in step: inputs 3 goes with input buses {2, 1}.
CIOConfiguration WithBuses(int inputs, int outputs, std::vector<int> inBuses, std::vector<int> outBuses)
{
    std::vector<CBusInfo> in, out;
    for (int c : inBuses)
        in.emplace_back(c, "In");
    // Only the first output bus is called Main. Output widths {1, 2} give Main with 1 channel and
    // Aux with 2, while every input bus, a side chain included, is called In.
    for (size_t i = 0; i < outBuses.size(); ++i)
        out.emplace_back(outBuses[i], i == 0 ? "Main" : "Aux");
    // An empty list is handed over as a null pointer with a count of 0.
    return CIOConfiguration(inputs, outputs, nullptr, nullptr, nullptr, int(in.size()), int(out.size()),
                            in.empty() ? nullptr : in.data(), out.empty() ? nullptr : out.data());
}

TEST(AAXIOConfigurations, StemTableGivesLayoutAndChannels)
{
    struct Case
    {
        int channels, variant, layout;
    };
    // The channel count alone does not choose a format: 4 channels give layout 3 in variant 1 but
    // layout 14 in variant 2. Zero channels give the index -100.
    const Case cases[] = {{0, 0, -100}, {1, 0, 0}, {2, 0, 1}, {10, 0, 13}, {64, 0, 34}, {4, 1, 3},
                          {16, 1, 30}, {4, 2, 14}, {9, 2, 23}, {7, 3, 21}};
    for (const Case& c : cases)
    {
        const AAX_EStemFormat stem = GetStemFormat(c.channels, c.variant);
        // The stem value packs a layout index and a channel count, so both halves are checked.
        EXPECT_EQ(AAX_STEM_FORMAT_INDEX(stem), c.layout) << c.channels << " in " << c.variant;
        EXPECT_EQ(AAX_STEM_FORMAT_CHANNEL_COUNT(stem), c.channels);
    }
    // Each of these misses by one property: 2 channels have a format in variant 0 but not in 1, 17
    // channels have none in variant 0, and 7 channels have one in variant 3 but not in 4.
    EXPECT_EQ(GetStemFormat(2, 1), AAX_eStemFormat_None);
    EXPECT_EQ(GetStemFormat(17, 0), AAX_eStemFormat_None);
    EXPECT_EQ(GetStemFormat(7, 4), AAX_eStemFormat_None);
}

TEST(AAXIOConfigurations, DecimalFourCCKeepsTheLastFourDigits)
{
    // Short numbers are padded with zeros on the left (12 becomes 0012) and long ones lose their
    // leading digits (12345 becomes 2345).
    EXPECT_EQ(MakeDecimalFourCC(12), AAX_FourCC("0012"));
    EXPECT_EQ(MakeDecimalFourCC(1003), AAX_FourCC("1003"));
    EXPECT_EQ(MakeDecimalFourCC(12345), AAX_FourCC("2345"));
    EXPECT_EQ(MakeDecimalFourCC(0), AAX_FourCC("0000"));
    EXPECT_EQ(MakeDecimalFourCC(1000), AAX_FourCC("1000"));
    EXPECT_EQ(MakeDecimalFourCC(1031), AAX_FourCC("1031"));
}

TEST(AAXIOConfigurations, NoListedConfigurationGivesIndexZero)
{
    // Built from channel counts alone, this lists no alternatives; the result still holds one
    // entry instead of being empty.
    const CProcessInfo info(2, 2);
    EXPECT_EQ(BuildConfigurationList(info), std::vector<int>{0});
}

TEST(AAXIOConfigurations, EqualWidthsKeepTheSideChainThenTheMoreOutputBuses)
{
    // The arrows give the width of the first bus on each side, not the totals: entry 4 has 3
    // output channels but counts as 1 -> 1, because its Main bus has 1 and its Aux bus 2.
    const CIOConfiguration alternatives[] = {
        WithBuses(2, 2, {2}, {2}),         // 0: 2 -> 2
        WithBuses(3, 2, {2, 1}, {2}),      // 1: 2 -> 2 with a side chain: replaces 0
        WithBuses(2, 2, {2}, {2}),         // 2: no side chain: 1 stays
        WithBuses(1, 1, {1}, {1}),         // 3: 1 -> 1
        WithBuses(1, 3, {1}, {1, 2}),      // 4: 1 -> 1 with an aux bus: replaces 3
        WithBuses(1, 3, {1}, {1, 2}),      // 5: equal: 4 stays
    };
    // The 6 has to follow the number of entries in the array.
    const CProcessInfo info(6, alternatives, 0);
    // The values are positions in the array. One survives for each pair of widths, and 1 -> 1
    // comes before 2 -> 2 although the array starts with the wider ones.
    EXPECT_EQ(BuildConfigurationList(info), (std::vector<int>{4, 1}));
}

TEST(AAXIOConfigurations, VariantsFollowTheChannelCounts)
{
    const CIOConfiguration seven = WithBuses(7, 7, {7}, {7});
    const CIOConfiguration two = WithBuses(2, 2, {2}, {2});
    const CIOConfiguration none(0, 0);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ(IsVariantSupported(seven, v), true) << v;
        // Two channels are accepted in variant 0 only, in line with the stem table, which has no
        // format for 2 channels in variant 1.
        EXPECT_EQ(IsVariantSupported(two, v), v == 0) << v;
    }
    // A configuration without channels falls back to stereo on both sides.
    const CIOWidths widths = GetDefaultIOWidths(none);
    EXPECT_EQ(widths.inputs, 2);
    EXPECT_EQ(widths.outputs, 2);
}

TEST(AAXEffectDescription, NameListReplacesStemSuffixes)
{
    const Velmo::Audio::DSP::CFilterProductInfo product("V", "Wide Mixer (Mono)", "1", nullptr, nullptr, 14,
                                                        "Mixer (Mono)");
    // The long name keeps its suffix as a plain M, while the names taken from the last argument
    // drop theirs. The final entry is squeezed to four characters.
    EXPECT_EQ(MakeNameList(product), "Wide Mixer M\nMixer\nMixer\nMixer\nMixr");
    const Velmo::Audio::DSP::CFilterProductInfo dual("V", "Mixer (Dual)", "1", nullptr, nullptr, 14, "");
    // Twelve characters cover the 10 of the first name, the line break and one letter of the next
    // name, so the rest of the list is left open.
    EXPECT_EQ(MakeNameList(dual).substr(0, 12), "Mixer Dual\nM");
}

// Everything of a configuration that the effect description reads, as one text.
std::string Layout(const Velmo::Audio::DSP::IIOConfiguration& io)
{
    // Building a std::string from a null pointer is undefined, and the marker also keeps a null
    // name distinct from an empty one.
    auto text = [](const char* value) { return std::string(value ? value : "(null)"); };
    std::string result = text(io.GetName()) + " " + std::to_string(io.GetInputs().GetCount()) + "x" +
                         std::to_string(io.GetOutputs().GetCount());
    for (const auto* buses : {&io.GetInputBuses(), &io.GetOutputBuses()})
    {
        result += " |";
        // Each bus reads name:first channel+channel count, so Aux:2+2 is a bus on channels 2 and
        // 3.
        for (int b = 0; b < buses->GetCount(); ++b)
            result += " " + text(buses->GetAt(b)->GetName()) + ":" + std::to_string(buses->GetAt(b)->GetFirstChannel()) +
                      "+" + std::to_string(buses->GetAt(b)->GetChannelsCount());
    }
    return result;
}

std::string Layouts(const Velmo::Audio::DSP::IProcessInfo& info)
{
    // The process info is itself a configuration, so its own layout and default index form the
    // first line, followed by one line for each listed alternative.
    std::string result = Layout(info) + " default " + std::to_string(info.GetDefaultIOConfigurationIndex());
    for (int i = 0; i < info.GetIOConfigurations().GetCount(); ++i)
        result += "\n" + Layout(*info.GetIOConfigurations().GetAt(i));
    return result;
}

// The description reads the layouts without building a mixer: they must be those of a core
// built and initialised as an instance's is.
TEST(AAXEffectDescription, LayoutsWithoutACoreAreThoseOfABuiltCore)
{
    const Velmo::Audio::DSP::IProcessInfo* shared = GetPluginProcessInfo();
    ASSERT_NE(shared, nullptr);
    const std::unique_ptr<Velmo::Audio::DSP::IFilter> core(CreatePluginCore());
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Layouts(*shared), Layouts(core->GetProcessInfo()));
    // Equal texts alone would also pass if both sides listed nothing, so the count and one full
    // layout are pinned too.
    EXPECT_EQ(shared->GetIOConfigurations().GetCount(), 4);
    EXPECT_NE(Layouts(*shared).find("Stereo Aux SC 4x4 | Main:0+2 Side Chain:2+2 | Main:0+2 Aux:2+2"), std::string::npos)
        << Layouts(*shared);
}

TEST(AAXEffectDescription, CategoryFollowsTheFilterType)
{
    // Several types may share a category, as 0 and 6 do; types 14 and 2 map to none and give 0.
    const std::pair<int, uint32_t> cases[] = {{0, 0x2000}, {6, 0x2000}, {1, 0x800}, {12, 0x800}, {4, 0x2},
                                              {5, 0x1},    {7, 0x40},   {8, 0x10},  {9, 0x8},    {10, 0x20},
                                              {14, 0},     {2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetCategoryForFilterType(c.first), c.second) << c.first;
}

} // namespace
