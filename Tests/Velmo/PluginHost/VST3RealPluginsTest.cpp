// Real VST 3 plug-ins from Debian packages, hosted end to end: every bundle of a package is
// found through the VST 3 folders and the class iteration, loads as a hosted value, gets its
// buses activated and processes noise without NaN, gives readable parameter texts, and moves
// its state (component and controller) into a fresh instance loaded from the stored path. A
// package that is not installed skips with a message.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include <utf8.h>

#include "Support/OwnedText.h"
#include "Velmo/PluginHost/ProcessorNoise.h"
#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ShellIterator.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Platform/VST3/ForeignCalls.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests::VST3RealPluginsTest
{

using namespace Audio::VST3Host;

constexpr char VST3Folder[] = "/usr/lib/vst3";

// The package's VST 3 bundles directly in the VST 3 folder, from dpkg's file list.
std::vector<std::string> PackageBundles(const std::string& package)
{
    std::vector<std::string> bundles;
    std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
    const std::string prefix = std::string(VST3Folder) + "/";
    for (std::string line; std::getline(list, line);)
        if (line.size() > 5 && line.compare(line.size() - 5, 5, ".vst3") == 0 &&
            line.compare(0, prefix.size(), prefix) == 0 && line.find('/', prefix.size()) == std::string::npos)
            bundles.push_back(line);
    return bundles;
}

std::vector<unsigned char> Binary(const Serialization::CMemDataObject& state, const char* key)
{
    std::uint64_t size = 0;
    if (!state.CopyBinary(key, nullptr, &size))
        return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    state.CopyBinary(key, bytes.data(), &size);
    return bytes;
}

class VST3RealPlugins : public ::testing::TestWithParam<const char*>
{
protected:
    void TearDown() override { Platform::VST3::SetVST3Folders(nullptr); }
};

TEST_P(VST3RealPlugins, EveryPluginOfThePackageLoadsProcessesAndMovesItsState)
{
    const std::vector<std::string> bundles = PackageBundles(GetParam());
    if (bundles.empty())
        GTEST_SKIP() << "package " << GetParam() << " has no VST 3 bundles installed (scripts/setup installs it)";
    Platform::VST3::SetVST3Folders(VST3Folder);
    int loaded = 0;
    for (const std::string& bundle : bundles)
    {
        SCOPED_TRACE(bundle);
        // Through the search: the stored form of the path finds the bundle in the folders.
        const auto roots = CVST3PluginPropertyValue::GetSearchRoots();
        const std::string stored = Audio::VSTHost::CVSTPluginPropertyValue::StoredPath(bundle, roots);
        ASSERT_EQ(Audio::VSTHost::MakeAbsoluteFromRoots(stored + ".vst3", roots), bundle);
        // Kept mapped for the process, so that a leak a plug-in makes itself is reported under
        // its own module (which scripts/leak-filter lets go when no frame of ours is in its
        // stack) rather than an unknown one.
        dlopen(Platform::VST3::ResolveVST3Binary(bundle).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        CVST3PluginIterator iterator(bundle);
        int classes = 0;
        for (iterator.Begin(); !iterator.IsAtEnd(); iterator.Next())
        {
            ++classes;
            const auto* factory = static_cast<const CVST3PluginPropertyValueFactory*>(iterator.Get());
            std::unique_ptr<Audio::PluginHost::IAudioPluginPropertyValue> created(factory->CreateValue());
            auto* value = dynamic_cast<CVST3PluginPropertyValue*>(created.get());
            ASSERT_NE(value, nullptr) << factory->GetName() << " did not load";
            CVST3PluginAdapter* adapter = value->GetAdapter();
            ASSERT_NE(adapter, nullptr);
            ++loaded;
            const std::string name = adapter->GetProductInfo().GetName();
            EXPECT_FALSE(name.empty());
            CVST3AudioProcessor& processor = adapter->GetVST3Processor();
            for (int i = 0; i < processor.GetParams().GetCount(); ++i)
            {
                const std::string text = OwnedText(processor.GetParams().GetAt(i)->GetValueAsText());
                EXPECT_TRUE(utf8::is_valid(text.begin(), text.end())) << name << " param " << i;
                const char* paramName = processor.GetParams().GetAt(i)->GetInfo().GetName();
                EXPECT_TRUE(utf8::is_valid(paramName, paramName + std::strlen(paramName)));
                EXPECT_GT(std::strlen(paramName), 0u) << name << " param " << i;
            }
            // The first parameter the user can move is moved away from where it is before
            // processing, so that the component learns it and the state carries a change.
            int moved = -1;
            for (int i = 0; i < processor.GetParams().GetCount() && moved < 0 && adapter->GetController(); ++i)
            {
                Steinberg::Vst::ParameterInfo info{};
                if (adapter->GetController()->getParameterInfo(i, info) == Steinberg::kResultOk &&
                    (info.flags & info.kCanAutomate) &&
                    !(info.flags & (info.kIsReadOnly | info.kIsProgramChange | info.kIsBypass)))
                    moved = i;
            }
            double movedValue = 0.0;
            if (moved >= 0)
            {
                auto* param = processor.GetParams().GetAt(moved);
                const double low = param->GetInfo().GetMin(), high = param->GetInfo().GetMax();
                param->SetValue(low + (param->GetValue() - low < 0.5 * (high - low) ? 0.75 : 0.25) * (high - low));
                movedValue = param->GetValue();
            }
            ProcessNoise(processor, name);

            Serialization::CMemDataObject state;
            ASSERT_TRUE(value->Serialize(state)) << name;
            CVST3PluginPropertyValue fresh;
            const bool restored = fresh.DeSerialize(state);
            ASSERT_NE(fresh.GetAdapter(), nullptr) << name;
            EXPECT_EQ(fresh.GetAdapter()->GetClassId(), adapter->GetClassId());
            if (moved < 0)
            {
                // Nothing to move: a plug-in without parameters (ZamAutoSat) writes an empty
                // state that it refuses to read back; the host keeps the fresh one's own.
                std::printf("%s: no parameters, state%s taken back\n", name.c_str(), restored ? "" : " not");
            }
            else
            {
                EXPECT_TRUE(restored) << name;
                // The fresh instance's own state equals the one it was given.
                Serialization::CMemDataObject first, second;
                ASSERT_TRUE(adapter->Serialize(first)) << name;
                ASSERT_TRUE(fresh.GetAdapter()->Serialize(second)) << name;
                EXPECT_FALSE(Binary(first, "chunk").empty()) << name;
                EXPECT_EQ(Binary(second, "chunk"), Binary(first, "chunk")) << name << " component state";
                EXPECT_EQ(Binary(second, "controllerChunk"), Binary(first, "controllerChunk"))
                    << name << " controller state";
                EXPECT_NEAR(fresh.GetAdapter()->GetVST3Processor().GetParams().GetAt(moved)->GetValue(), movedValue,
                            1e-6 * (1.0 + std::fabs(movedValue)))
                    << name;
            }
            ProcessNoise(fresh.GetAdapter()->GetVST3Processor(), name + " (restored)");
        }
        EXPECT_GT(classes, 0) << "no audio-module class";
    }
    EXPECT_EQ(loaded, int(bundles.size()));
    std::printf("%s: %d VST 3 plug-ins hosted\n", GetParam(), loaded);
}

INSTANTIATE_TEST_SUITE_P(Packages, VST3RealPlugins, ::testing::Values("zam-plugins"));

} // namespace Velmo::Tests::VST3RealPluginsTest

VELMO_VST3_FOREIGN_CALLS_END
