/*
 * Checks how IO configurations and process infos describe their channels and buses, and how a
 * request for channel counts is matched to one of the listed alternatives. The helpers flatten
 * interface objects into plain pairs and structs, so a whole list is compared in one expectation.
 * The first tests cover building and copying; the later ones cover lookup by index, the search for
 * a fitting alternative, and the resolving of a filter init config in place against the one found.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Velmo/Audio/DSP/ProcessInfo.h"

using namespace Velmo::Audio::DSP;

namespace
{

using Layout = std::pair<int, int>;

Layout LayoutOf(const IIOConfiguration& configuration)
{
    return {configuration.GetInputs().GetCount(), configuration.GetOutputs().GetCount()};
}

// Buses are left out, so alternatives that differ only in their buses compare equal here.
std::vector<Layout> AlternativesOf(const IProcessInfo& info)
{
    std::vector<Layout> result;
    const auto& alternatives = info.GetIOConfigurations();
    for (int k = 0; k < alternatives.GetCount(); ++k)
        result.push_back(LayoutOf(*alternatives.GetAt(k)));
    return result;
}

// Holds the name as std::string so that the defaulted comparison goes by text and not by pointer.
struct BusShape
{
    std::string name;
    int first;
    int count;
    bool operator==(const BusShape&) const = default;
};

std::vector<BusShape> BusesOf(const Velmo::Containers::IConstVector<IBusInfo>& buses)
{
    std::vector<BusShape> result;
    for (int i = 0; i < buses.GetCount(); ++i)
        result.push_back({buses.GetAt(i)->GetName(), buses.GetAt(i)->GetFirstChannel(), buses.GetAt(i)->GetChannelsCount()});
    return result;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails: a one-channel bus
// "Side" starting at channel 2 prints as Side@2x1.
void PrintTo(const BusShape& bus, std::ostream* out) { *out << bus.name << "@" << bus.first << "x" << bus.count; }

// A 4 x 4 configuration whose input channels form buses of the given sizes.
CIOConfiguration WithInputBuses(std::vector<int> sizes)
{
    std::vector<CBusInfo> buses;
    for (int size : sizes)
        buses.emplace_back(size);
    // The sizes passed by the tests add up to the 4 inputs. No output bus is given, so the outputs
    // fall to the single default bus.
    return CIOConfiguration(4, 4, nullptr, nullptr, nullptr, int(buses.size()), 0, buses.data(), nullptr);
}

} // namespace

TEST(IOConfiguration, BuildersListTheirAlternativesInOrder)
{
    struct Case
    {
        const char* what;
        CProcessInfo info;
        Layout main;
        std::vector<Layout> alternatives;
    };
    // Zero channels give an empty list, not a single {0, 0} entry. The input-only builder counts
    // the inputs up and keeps the outputs at 0.
    const Case cases[] = {
        {"symmetric 2", MakeSymmetricProcessInfo(2), {2, 2}, {{1, 1}, {2, 2}}},
        {"symmetric 0", MakeSymmetricProcessInfo(0), {0, 0}, {}},
        {"input only 3", MakeInputOnlyProcessInfo(3), {3, 0}, {{1, 0}, {2, 0}, {3, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(c.info.GetName(), "Main");
        EXPECT_EQ(LayoutOf(c.info), c.main);
        EXPECT_EQ(AlternativesOf(c.info), c.alternatives);
        EXPECT_EQ(c.info.GetDefaultIOConfigurationIndex(), -1);
    }
}

TEST(IOConfiguration, ChannelsWithoutBusListsGetOneBusPerDirection)
{
    // "Side" names the configuration; the bus made for its two channels is still called "Input".
    const CIOConfiguration inputOnly(2, 0, "Side");
    EXPECT_EQ(BusesOf(inputOnly.GetInputBuses()), (std::vector<BusShape>{{"Input", 0, 2}}));
    EXPECT_TRUE(BusesOf(inputOnly.GetOutputBuses()).empty());

    const CIOConfiguration both(1, 6);
    EXPECT_EQ(BusesOf(both.GetInputBuses()), (std::vector<BusShape>{{"Input", 0, 1}}));
    EXPECT_EQ(BusesOf(both.GetOutputBuses()), (std::vector<BusShape>{{"Output", 0, 6}}));

    // A negative count is taken as 0 channels, and a direction without channels gets no default
    // bus.
    const CIOConfiguration none(-3, 0);
    EXPECT_EQ(LayoutOf(none), Layout(0, 0));
    EXPECT_TRUE(BusesOf(none.GetInputBuses()).empty());

    // Only the inputs get descriptors; the outputs have a null list and must report empty names,
    // not null ones.
    const CInputInfo names[] = {CInputInfo("L"), CInputInfo("R")};
    const CIOConfiguration named(2, 2, nullptr, names, nullptr);
    EXPECT_STREQ(named.GetInputs().GetAt(1)->GetName(), "R");
    EXPECT_STREQ(named.GetOutputs().GetAt(1)->GetName(), "");
}

TEST(IOConfiguration, GivenBusesGetRunningFirstChannels)
{
    // Each first channel is the sum of the sizes before it: 0, then 2, then 2 + 1 = 3. The sizes
    // add up to the 6 inputs.
    const CBusInfo inputs[] = {CBusInfo(2, "Main", 5), CBusInfo(1, "Side", 7), CBusInfo(3, "Aux", 0)};
    const CIOConfiguration configuration(6, 2, "Buses", nullptr, nullptr, 3, 0, inputs, nullptr);
    EXPECT_EQ(BusesOf(configuration.GetInputBuses()),
              (std::vector<BusShape>{{"Main", 0, 2}, {"Side", 2, 1}, {"Aux", 3, 3}}));
    // No output bus was given but there are outputs.
    EXPECT_EQ(BusesOf(configuration.GetOutputBuses()), (std::vector<BusShape>{{"Output", 0, 2}}));

    // Copies, also through the interface, keep every descriptor.
    const IIOConfiguration& asInterface = configuration;
    // The static type of the reference selects the constructor that takes the interface; the
    // ordinary copy constructor cannot bind to it.
    const CIOConfiguration copy(asInterface);
    EXPECT_STREQ(copy.GetName(), "Buses");
    EXPECT_EQ(LayoutOf(copy), Layout(6, 2));
    EXPECT_EQ(BusesOf(copy.GetInputBuses()), BusesOf(configuration.GetInputBuses()));
    EXPECT_EQ(BusesOf(copy.GetOutputBuses()), BusesOf(configuration.GetOutputBuses()));
}

TEST(ProcessInfo, MainConfigurationWidensToTheLargestAlternative)
{
    const CBusInfo splitInputs[] = {CBusInfo(2, "A"), CBusInfo(2, "B")};
    const CIOConfiguration alternatives[] = {
        CIOConfiguration(2, 2),
        CIOConfiguration(4, 2, nullptr, nullptr, nullptr, 2, 0, splitInputs, nullptr),
        CIOConfiguration(2, 6),
        CIOConfiguration(4, 6),
    };
    const CProcessInfo info(4, alternatives, 2);

    EXPECT_STREQ(info.GetName(), "Main");
    // Over the list the inputs reach 4 and the outputs 6, which gives the main layout.
    EXPECT_EQ(LayoutOf(info), Layout(4, 6));
    EXPECT_EQ(info.GetDefaultIOConfigurationIndex(), 2);
    // Most buses win; among equal bus counts the first with the most channels.
    EXPECT_EQ(BusesOf(info.GetInputBuses()), (std::vector<BusShape>{{"A", 0, 2}, {"B", 2, 2}}));
    // All four alternatives have one output bus, with 2, 2, 6 and 6 channels, so the bus count
    // decides nothing and the first 6 wins.
    EXPECT_EQ(BusesOf(info.GetOutputBuses()), (std::vector<BusShape>{{"Output", 0, 6}}));

    const IProcessInfo& asInterface = info;
    const CProcessInfo copy(asInterface);
    EXPECT_EQ(AlternativesOf(copy), AlternativesOf(info));
    EXPECT_EQ(BusesOf(copy.GetInputBuses()), BusesOf(info.GetInputBuses()));
    EXPECT_EQ(copy.GetDefaultIOConfigurationIndex(), 2);
}

TEST(ProcessInfo, OutOfRangeIndexesGiveTheMainConfiguration)
{
    const CProcessInfo info = MakeSymmetricProcessInfo(2);
    EXPECT_EQ(LayoutOf(GetIOConfiguration(info, 0)), Layout(1, 1));
    EXPECT_EQ(LayoutOf(GetIOConfiguration(info, 1)), Layout(2, 2));
    // Compares addresses, not layouts: the function must return the info itself, seen as a
    // configuration. Index 2 is the first one past the two alternatives.
    for (int index : {-1, 2, 100})
        EXPECT_EQ(&GetIOConfiguration(info, index), static_cast<const IIOConfiguration*>(&info)) << index;

    const CProcessInfo plain(3, 1);
    // With an empty list even index 0 is out of range.
    EXPECT_EQ(&GetIOConfiguration(plain, 0), static_cast<const IIOConfiguration*>(&plain));
}

TEST(ProcessInfo, FindPrefersExactThenSmallestSurplus)
{
    const CIOConfiguration spaced[] = {CIOConfiguration(1, 1), CIOConfiguration(2, 2), CIOConfiguration(4, 4)};
    const CProcessInfo list(3, spaced, -1);
    const CIOConfiguration small[] = {CIOConfiguration(1, 1), CIOConfiguration(2, 2)};
    // Adding the alternatives one by one keeps the main layout at 4 x 4. Built from the array, the
    // main would be 2 x 2, a 3 x 3 request would be capped to that, and the "nothing carries" case
    // could not arise.
    CProcessInfo smallOnly(4, 4);
    for (const CIOConfiguration& alternative : small)
        smallOnly.alternatives.Add(alternative);
    const CProcessInfo noAlternatives(2, 2);
    const CIOConfiguration bySize[] = {WithInputBuses({4}), WithInputBuses({2, 2})};
    const CIOConfiguration bySizeReversed[] = {WithInputBuses({2, 2}), WithInputBuses({4})};
    const CProcessInfo busesSingleFirst(2, bySize, -1);
    const CProcessInfo busesSplitFirst(2, bySizeReversed, -1);

    struct Case
    {
        const char* what;
        const CProcessInfo* info;
        // A bus count of 0 states no wish. Were it a target, the last case would pick the single
        // bus at index 1 instead of the first entry.
        int inputs, outputs, inputBuses, outputBuses;
        int expected;
    };
    // For 3 x 3, the 1 x 1 and 2 x 2 entries are too narrow, which leaves 4 x 4 at index 2; 1 x 3
    // ends there too, as only 4 x 4 has three outputs. In the bus cases a 3 x 4 request leaves one
    // spare input in both entries, so the wish for one input bus decides: the single-bus entry is
    // found at index 0 or, with the order reversed, at index 1.
    const Case cases[] = {
        {"exact 2x2", &list, 2, 2, 0, 0, 1},
        {"3x3 needs 4x4", &list, 3, 3, 0, 0, 2},
        {"unknown counts take the main counts", &list, -1, -1, 0, 0, 2},
        {"requests beyond the main are capped", &list, 9, 9, 0, 0, 2},
        {"mixed request", &list, 1, 3, 0, 0, 2},
        {"nothing carries 3x3", &smallOnly, 3, 3, 0, 0, -1},
        {"no alternatives", &noAlternatives, 2, 2, 0, 0, -1},
        {"exact bus count wins", &busesSingleFirst, 4, 4, 2, 0, 1},
        {"equal surplus, closer bus count", &busesSingleFirst, 3, 4, 1, 0, 0},
        {"equal surplus, later closer bus count", &busesSplitFirst, 3, 4, 1, 0, 1},
        {"equal surplus, first of equals", &busesSplitFirst, 3, 4, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindIOConfiguration(*c.info, c.inputs, c.outputs, c.inputBuses, c.outputBuses), c.expected)
            << c.what;
}

TEST(ProcessInfo, ResolveClampsTheRequestToTheChosenConfiguration)
{
    const CProcessInfo symmetric = MakeSymmetricProcessInfo(2);
    const CProcessInfo plain(2, 1);
    struct Case
    {
        const CProcessInfo* info;
        int inputs, outputs;
        int index, resolvedInputs, resolvedOutputs;
    };
    // Counts are lowered to the chosen layout but never raised: 2 x 1 needs the 2 x 2 entry, yet
    // keeps its one output. Without alternatives the index becomes -1 and the main 2 x 1 sets the
    // limits, so 3 x 3 turns into 2 x 1.
    const Case cases[] = {
        {&symmetric, 1, 1, 0, 1, 1},
        {&symmetric, 4, 4, 1, 2, 2},
        {&symmetric, 2, 1, 1, 2, 1},
        // A negative count keeps meaning "as many as there are".
        {&symmetric, -1, -1, 1, -1, -1},
        {&plain, 3, 3, -1, 2, 1},
    };
    for (const Case& c : cases)
    {
        CFilterInitConfig config;
        config.inputsCount = c.inputs;
        config.outputsCount = c.outputs;
        // A stale index that no case expects, so a call that left it alone would fail. The block
        // size must come through unchanged.
        config.ioConfigurationIndex = 7;
        config.maxBlockSize = 512;
        ResolveIOConfiguration(*c.info, config);
        EXPECT_EQ(config.ioConfigurationIndex, c.index) << c.inputs << "x" << c.outputs;
        EXPECT_EQ(config.inputsCount, c.resolvedInputs) << c.inputs << "x" << c.outputs;
        EXPECT_EQ(config.outputsCount, c.resolvedOutputs) << c.inputs << "x" << c.outputs;
        EXPECT_EQ(config.maxBlockSize, 512);
    }
}
