// A control macro mapped to a hosted plug-in's parameter, set by the host as it automates
// "Control 01", moves that parameter: in the sound and in the saved state. The map comes in
// with the instance's state, as a host restores a session, and the first setting of the
// control arrives in the same block as the slot's plug-in and the map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostEngine.h"
#include "Tools/vhost/VHostModule.h"
#include "Tools/vhost/VHostSlots.h"

namespace VHostControlMacrosTests
{
namespace
{
using namespace VHost;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// vhost's state file ("VHST", a count, then per chunk its id, its size and the host chunk,
// whose header starts with the chunk's own size) with `from` replaced by `to` in the chunk
// that holds it.
bool ReplaceInState(const std::string& path, const std::string& from, const std::string& to)
{
    std::string bytes = ReadBytes(path);
    const size_t at = bytes.find(from);
    if (bytes.size() < 8 || bytes.compare(0, 4, "VHST") != 0 || at == std::string::npos)
        return false;
    const int32_t growth = int32_t(to.size()) - int32_t(from.size());
    for (size_t record = 8; record + 12 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + record + 4, 4);
        if (at >= record + 8 && at < record + 8 + size)
        {
            int32_t chunkSize = 0;
            std::memcpy(&chunkSize, bytes.data() + record + 8, 4);
            size += uint32_t(growth);
            chunkSize += growth;
            std::memcpy(bytes.data() + record + 4, &size, 4);
            std::memcpy(bytes.data() + record + 8, &chunkSize, 4);
            bytes.replace(at, from.size(), to);
            std::ofstream(path, std::ios::binary) << bytes;
            return true;
        }
        record += 8 + size;
    }
    return false;
}

class VHostControlMacros : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.Load(VHOST_TEST_MODULE, error)) << error;
        const CComponent* component = module.GetEffect()->FindComponent(2, 2);
        ASSERT_NE(component, nullptr);
        instance = std::make_unique<CInstance>(*module.GetEffect(), *component, 48000.0);
        ASSERT_TRUE(instance->Create(error)) << error;
    }
    std::string Path(const std::string& name) const { return folder.Path() + "/" + name; }
    // The saved value of input parameter `index` of the plug-in in the slot whose property is
    // custom property `property` (its own state, stored escaped inside the slot's).
    std::string SlotParameter(int index, int property = 0)
    {
        EXPECT_TRUE(instance->SaveState(Path("saved.vhst"), error)) << error;
        const std::string text = ReadBytes(Path("saved.vhst"));
        const std::string object = "obj" + std::to_string(property);
        const size_t slot = text.find("<" + object + " ");
        if (slot == std::string::npos)
            return "no slot";
        const size_t params = text.find("inputParams count=&quot;", slot);
        const size_t end = text.find("</" + object + ">", slot);
        std::smatch match;
        const std::string own = params < end ? text.substr(params, end - params) : std::string();
        const std::regex value(" p" + std::to_string(index) + "=&quot;([^&]*)&quot;");
        return std::regex_search(own, match, value) ? match.str(1) : std::string("missing");
    }
    // The last output sample of channel 0 after 8 blocks of a steady 0.1 on both channels.
    float Render()
    {
        SAudio input;
        input.channels.assign(2, std::vector<float>(128 * 8, 0.1f));
        std::vector<SAudio> outputs;
        CEngine engine({instance.get()}, 128, false);
        const SEngineStats stats = engine.Run({&input}, outputs, 0);
        EXPECT_FALSE(stats.failed) << stats.error;
        instance->Pump();
        return outputs.empty() || outputs[0].channels.empty() ? -1.0f : outputs[0].channels[0].back();
    }

    Velmo::Tests::CTemporaryFolder folder;
    CModule module;
    std::unique_ptr<CInstance> instance;
    std::string error;
};

// "Gain" (-40 to +40 dB, its parameter 1 after the bypass) in IN1's first slot, the whole
// range mapped to "Control 01": the control's first setting, made before any block, lands
// with the plug-in and the map; a later one while the plug-in runs.
TEST_F(VHostControlMacros, AHostSetControlMovesTheMappedParameterInTheSoundAndTheState)
{
    ASSERT_TRUE(SetSlot(*instance, "IN1 Slot 1=Gain", error)) << error;
    ASSERT_TRUE(instance->SaveState(Path("slot.vhst"), error)) << error;
    ASSERT_TRUE(ReplaceInState(Path("slot.vhst"), "<map mCount=\"0\"/>",
                               "<map mCount=\"1\"><m0 pCount=\"1\"><p0 pluginPropIndex=\"0\" paramIndex=\"1\" "
                               "min=\"0\" max=\"1\"/></m0></map>"));
    ASSERT_TRUE(instance->LoadState(Path("slot.vhst"), error)) << error;
    instance->Pump();

    const struct
    {
        const char* control;
        const char* gain;
        float output;
    } cases[] = {{"25", "-20", 0.01f}, {"50", "0", 0.1f}, {"37.5", "-10", 0.0316228f}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(instance->SetParameter("Control 01", c.control, error)) << error;
        EXPECT_NEAR(Render(), c.output, c.output * 1e-3f) << "Control 01 at " << c.control;
        EXPECT_EQ(SlotParameter(1), c.gain) << "Control 01 at " << c.control;
    }
}

// The map names a slot by the number of its custom property, as the slot menu writes it; the aux
// slots come after the maps and "Self" there. Each entry must reach its own slot: "Gain" sits in
// a strip, a bus, a master and three aux slots, and only the mapped one follows "Control 01"
// (in the sound and the saved state); the others stay at 0 dB.
TEST_F(VHostControlMacros, AMapEntryReachesTheSlotNamedByItsPropertyNumber)
{
    const std::vector<std::string> names = ObjectNames(*instance, false);
    const char* slots[] = {"IN1 Slot 3", "B1 Slot 1", "Master Slot 2", "Aux Slot 1", "Aux Slot 3", "Aux Slot 4"};
    std::vector<int> numbers;
    for (const char* name : slots)
    {
        const auto at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end()) << name;
        numbers.push_back(int(at - names.begin()));
        ASSERT_TRUE(SetSlot(*instance, std::string(name) + "=Gain", error)) << error;
    }
    // The maps and "Self" lie between the master and the aux slots.
    EXPECT_EQ(numbers[3], 71);
    EXPECT_EQ(numbers[5], 74);
    ASSERT_TRUE(instance->SaveState(Path("slots.vhst"), error)) << error;

    for (size_t mapped = 0; mapped < numbers.size(); ++mapped)
    {
        SCOPED_TRACE(slots[mapped]);
        const std::string state = Path("mapped" + std::to_string(mapped) + ".vhst");
        std::filesystem::copy_file(Path("slots.vhst"), state, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(ReplaceInState(state, "<map mCount=\"0\"/>",
                                   "<map mCount=\"1\"><m0 pCount=\"1\"><p0 pluginPropIndex=\"" +
                                       std::to_string(numbers[mapped]) +
                                       "\" paramIndex=\"1\" min=\"0\" max=\"1\"/></m0></map>"));
        ASSERT_TRUE(instance->LoadState(state, error)) << error;
        instance->Pump();
        // The state lands (with "Control 01" at 0) before the host moves the control.
        Render();
        ASSERT_TRUE(instance->SetParameter("Control 01", "25", error)) << error;
        const float output = Render();
        for (size_t other = 0; other < numbers.size(); ++other)
            EXPECT_EQ(SlotParameter(1, numbers[other]), other == mapped ? "-20" : "0") << slots[other];
        // The track runs through IN1 and the master; no bus receives anything and aux is off.
        const bool heard = mapped == 0 || mapped == 2;
        EXPECT_NEAR(output, heard ? 0.01f : 0.1f, heard ? 1e-5f : 1e-4f);
    }
}

} // namespace
} // namespace VHostControlMacrosTests
