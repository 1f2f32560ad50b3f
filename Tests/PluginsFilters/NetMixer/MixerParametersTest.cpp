/*
 * Pins down what the mixer plug-in presents to its host: parameters, lock metadata, custom
 * properties, outputs, strings and channel layouts. The fixture builds a new plug-in for each test
 * within the temporary home, and no audio is processed. Parameters are rendered as text and
 * compared with a golden file, while the other tests compare against literals. Positions matter as
 * much as names here, so inserting or reordering an entry fails these tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PluginsFilters/NetMixer/NetMixerPlugin.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/Audio/Plugin/PluginsChainFilter.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace
{
using PluginsFilters::CNetMixer;
using PluginsFilters::CNetMixerPlugin;

// %g keeps six significant digits, so 1.0 becomes "1" and a third becomes "0.333333". Differences
// beyond the sixth digit do not show in the golden comparison.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// ValueToText hands back an array that the caller must free with delete[]. Without a converter the
// pointer stays null, which gives an empty string and a harmless delete[].
std::string DefaultText(const Velmo::DataModel::Objects::IConstParamInfo& info)
{
    char* text = nullptr;
    if (auto* toText = info.GetValueToText())
        toText->ValueToText(info.GetDefault(), &text);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// Blank lines and lines starting with '#' are dropped, so an index into the result is a parameter
// position and not a line of the file. A file that cannot be opened gives an empty list, which the
// caller's size check catches.
std::vector<std::string> GoldenLines(const char* name)
{
    std::ifstream file(std::string(VELMO_TEST_DATA_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

class MixerParameters : public Velmo::Tests::CTemporaryHomeTest
{
protected:
    // The base fixture is set up first and torn down last, so the plug-in is constructed and
    // destroyed while the temporary home is in place.
    void SetUp() override
    {
        CTemporaryHomeTest::SetUp();
        mixer = std::make_unique<CNetMixerPlugin>();
    }
    void TearDown() override
    {
        mixer.reset();
        CTemporaryHomeTest::TearDown();
    }
    std::unique_ptr<CNetMixerPlugin> mixer;
};

TEST_F(MixerParameters, InputTableMatchesTheGoldenList)
{
    const auto& params = mixer->GetInputParamInfos();
    ASSERT_EQ(params.GetCount(), CNetMixer::InputParamsCount);
    const std::vector<std::string> golden = GoldenLines("MixerInputParameters.txt");
    // Must stop the test on a mismatch, since the loop below indexes golden by parameter position.
    ASSERT_EQ(golden.size(), size_t(CNetMixer::InputParamsCount));
    int mismatches = 0;
    for (int i = 0; i < params.GetCount(); ++i)
    {
        const auto& info = *params.GetAt(i);
        // Gives "position | [name] | min | max | default | [default as text]". The brackets make
        // leading and trailing spaces visible.
        const std::string line = std::to_string(i) + " | [" + info.GetName() + "] | " + Number(info.GetMin()) +
                                 " | " + Number(info.GetMax()) + " | " + Number(info.GetDefault()) + " | [" +
                                 DefaultText(info) + "]";
        // The counter is raised only when the lines differ, because && skips it otherwise. The
        // first 20 differences are printed, and the check after the loop still reports the total.
        if (line != golden[size_t(i)] && ++mismatches <= 20)
            ADD_FAILURE() << "got      " << line << "\nexpected " << golden[size_t(i)];
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(MixerParameters, LockMetadataFollowsTheControlsRole)
{
    // Returns 1 when the parameter's metadata has an entry named "locked", and -1 when it has no
    // such entry or no metadata at all. The entry's value is not read. The iterator belongs to the
    // caller, hence the delete.
    auto lockDefault = [&](int position) -> int
    {
        const auto* metadata = mixer->GetInputParamInfos().GetAt(position)->GetMetadata();
        if (!metadata)
            return -1;
        auto* names = metadata->CreateNamesIterator();
        int found = -1;
        for (names->Begin(); !names->IsAtEnd(); names->Next())
            if (std::string(names->GetValue()) == "locked")
                found = 1;
        delete names;
        return found;
    };
    EXPECT_EQ(lockDefault(CNetMixer::PosSpillover), 1);
    EXPECT_EQ(lockDefault(CNetMixer::PosResampling), -1);
    EXPECT_EQ(lockDefault(CNetMixer::PosStripFirst + 13), -1); // "IN1 Reserved"
    EXPECT_EQ(lockDefault(CNetMixer::PosInputs), 1);
}

TEST_F(MixerParameters, CustomPropertiesOutputsAndSlots)
{
    const auto& properties = mixer->GetInputCustomPropertyInfos();
    // 4 slots for each of 8 strips, self, 7 busses and master; the three maps; 4 aux slots.
    ASSERT_EQ(properties.GetCount(), 17 * 4 + 3 + 4);
    // The 17 groups of 4 slots take positions 0 to 67, so the maps sit at 68 to 70 and the aux
    // slots at 71 to 74.
    EXPECT_STREQ(properties.GetAt(68)->GetName(), "Params Map");
    EXPECT_STREQ(properties.GetAt(69)->GetName(), "MIDI Map");
    EXPECT_STREQ(properties.GetAt(70)->GetName(), "Self");
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the name
    // has this prefix.
    EXPECT_EQ(std::string(properties.GetAt(0)->GetName()).rfind("IN1 ", 0), 0u);
    EXPECT_EQ(std::string(properties.GetAt(71)->GetName()).rfind("Aux ", 0), 0u);
    EXPECT_EQ(mixer->GetMIDISlotsCount(), 73);

    const auto& outputs = mixer->GetOutputParamInfos();
    // The busses' latencies, then the frames each bus's send dropped unsent.
    ASSERT_GE(outputs.GetCount(), 14);
    // Counting from the end keeps these checks independent of how many outputs come before. The
    // last 14 are seven latencies, from count - 14 to count - 8, then seven overrun counters, from
    // count - 7 to count - 1.
    EXPECT_STREQ(outputs.GetAt(outputs.GetCount() - 14)->GetName(), "B1 Latency");
    EXPECT_STREQ(outputs.GetAt(outputs.GetCount() - 8)->GetName(), "B7 Latency");
    EXPECT_EQ(outputs.GetAt(outputs.GetCount() - 8)->GetMax(), 1000.0);
    EXPECT_STREQ(outputs.GetAt(outputs.GetCount() - 7)->GetName(), "B1 Send Overruns");
    EXPECT_STREQ(outputs.GetAt(outputs.GetCount() - 1)->GetName(), "B7 Send Overruns");

    // No master recorder in the plug-in: the master strip has no "Record".
    EXPECT_EQ(mixer->GetRecorder(16), nullptr);
    // The empty place at 16 is kept, so the index after it still finds its recorder.
    EXPECT_NE(mixer->GetRecorder(17), nullptr);
    EXPECT_EQ(mixer->GetRecordingsFolder().rfind(home.Path(), 0), 0u);
    EXPECT_NE(mixer->GetRecordingsFolder().find("Ostrand Audio/Ostrand's Gainhall/Recordings"), std::string::npos);

    const auto& strings = mixer->GetInputStringInfos();
    // Still false at the first match, so a second string named "Nickname" fails the check inside
    // the loop, and none at all fails the one after it.
    bool nickname = false;
    for (int i = 0; i < strings.GetCount(); ++i)
        if (std::string(strings.GetAt(i)->GetName()) == "Nickname")
        {
            EXPECT_STREQ(strings.GetAt(i)->GetDefaultValue(), "YOUR NAME");
            EXPECT_FALSE(nickname) << "one Nickname for every bus";
            nickname = true;
        }
    EXPECT_TRUE(nickname);
}

TEST_F(MixerParameters, IOLayoutsOfThePlugin)
{
    const auto& info = mixer->GetProcessInfo();
    const auto& layouts = info.GetIOConfigurations();
    ASSERT_EQ(layouts.GetCount(), 4);
    EXPECT_EQ(info.GetDefaultIOConfigurationIndex(), 0);
    const char* names[] = {"Stereo", "Stereo SC", "Stereo Aux", "Stereo Aux SC"};
    // A side chain adds two inputs and the aux two outputs, so "Stereo SC" has 4 in and 2 out, and
    // "Stereo Aux SC" has 4 of each.
    const int ins[] = {2, 4, 2, 4}, outs[] = {2, 2, 4, 4};
    for (int k = 0; k < 4; ++k)
    {
        const auto& layout = *layouts.GetAt(k);
        EXPECT_STREQ(layout.GetName(), names[k]);
        EXPECT_EQ(layout.GetInputs().GetCount(), ins[k]);
        EXPECT_EQ(layout.GetOutputs().GetCount(), outs[k]);
    }
    const auto& full = *layouts.GetAt(3);
    ASSERT_EQ(full.GetInputBuses().GetCount(), 2);
    EXPECT_STREQ(full.GetInputBuses().GetAt(1)->GetName(), "Side Chain");
    ASSERT_EQ(full.GetOutputBuses().GetCount(), 2);
    EXPECT_STREQ(full.GetOutputBuses().GetAt(1)->GetName(), "Aux");
    // Channels count from 0 across the buses, and the main stereo pair takes 0 and 1.
    EXPECT_EQ(full.GetOutputBuses().GetAt(1)->GetFirstChannel(), 2);
    EXPECT_STREQ(mixer->GetProductInfo().GetName(), "Gainhall");
}

} // namespace
