// Real VST 2 plug-ins from Debian packages, hosted end to end: every plug-in of a package
// is found through the search roots and the shell iteration, processes noise without NaN,
// gives readable parameter texts, and, where it keeps chunks, saves and restores its state
// bit-exactly. A package that is not installed skips with a message.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <fstream>

#include <utf8.h>

#include "Support/CaseName.h"
#include "Support/OwnedText.h"
#include "Velmo/PluginHost/ProcessorNoise.h"
#include "Platform/VST2/ModuleLoader.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST2/VSTShellIterator.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Tests
{
namespace
{

using namespace Audio::VSTHost;
using namespace Platform::VST2;

constexpr char VSTFolder[] = "/usr/lib/vst";

// The package's VST 2 modules directly in the plug-in folder, from dpkg's file list.
std::vector<std::string> PackageModules(const std::string& package)
{
    std::vector<std::string> modules;
    std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
    for (std::string line; std::getline(list, line);)
        if (line.size() > 3 && line.compare(line.size() - 3, 3, ".so") == 0 &&
            line.compare(0, sizeof VSTFolder, std::string(VSTFolder) + "/") == 0)
            modules.push_back(line);
    return modules;
}

// Under LeakSanitizer a module stays mapped to the end of the process: the memory its
// globals hold when it is unloaded (third-party caches, never freed) is then still reachable
// and not reported as our leak, and any real leak still names the module.
void KeepMappedForLeakChecks(const std::string& module)
{
#if defined(__SANITIZE_ADDRESS__)
    dlopen(module.c_str(), RTLD_NOW | RTLD_NODELETE);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    dlopen(module.c_str(), RTLD_NOW | RTLD_NODELETE);
#endif
#endif
    (void)module;
}

std::vector<unsigned char> Chunk(const Serialization::CMemDataObject& state)
{
    std::uint64_t size = 0;
    state.CopyBinary("chunk", nullptr, &size);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    state.CopyBinary("chunk", bytes.data(), &size);
    return bytes;
}

class VST2RealPlugins : public ::testing::TestWithParam<const char*>
{
};

TEST_P(VST2RealPlugins, EveryPluginOfThePackageLoadsProcessesAndKeepsItsState)
{
    const std::vector<std::string> modules = PackageModules(GetParam());
    if (modules.empty())
        GTEST_SKIP() << "package " << GetParam() << " is not installed (scripts/setup installs it)";
    SetDefaultVST2Folders(VSTFolder);
    int loaded = 0;
    for (const std::string& module : modules)
    {
        SCOPED_TRACE(module);
        KeepMappedForLeakChecks(module);
        // Through the search: the stored form of the path finds the module in the roots.
        const SearchRoots roots = DefaultSearchRoots();
        const std::string stored = CVSTPluginPropertyValue::StoredPath(module, roots);
        ASSERT_EQ(MakeAbsoluteFromRoots(stored + ".so", roots), module);
        CVSTPluginIterator iterator(module);
        for (iterator.Begin(); !iterator.IsAtEnd(); iterator.Next())
        {
            const auto* factory = static_cast<const CVSTPluginPropertyValueFactory*>(iterator.Get());
            std::unique_ptr<CVSTPluginAdapter> adapter = LoadVSTPlugin(module.c_str(), factory->GetUniqueID());
            ASSERT_NE(adapter, nullptr) << factory->GetName();
            ++loaded;
            const std::string name = adapter->GetProductInfo().GetName();
            CVSTAudioProcessor& processor = adapter->GetVSTProcessor();
            for (int i = 0; i < processor.GetParams().GetCount(); ++i)
            {
                const std::string text = OwnedText(processor.GetParams().GetAt(i)->GetValueAsText());
                EXPECT_TRUE(utf8::is_valid(text.begin(), text.end())) << name << " param " << i;
                const char* paramName = processor.GetParams().GetAt(i)->GetInfo().GetName();
                EXPECT_TRUE(utf8::is_valid(paramName, paramName + std::strlen(paramName)));
            }
            ProcessNoise(processor, name);

            Serialization::CMemDataObject state;
            ASSERT_TRUE(adapter->Serialize(state)) << name;
            if (adapter->GetEffect()->flags & effFlagsProgramChunks)
            {
                std::unique_ptr<CVSTPluginAdapter> fresh = LoadVSTPlugin(module.c_str(), factory->GetUniqueID());
                ASSERT_NE(fresh, nullptr);
                EXPECT_TRUE(fresh->DeSerialize(state)) << name;
                Serialization::CMemDataObject again;
                fresh->Serialize(again);
                EXPECT_EQ(Chunk(again), Chunk(state)) << name;
            }
            else
            {
                EXPECT_TRUE(adapter->DeSerialize(state)) << name;
            }
        }
    }
    SetDefaultVST2Folders(nullptr);
    EXPECT_GT(loaded, 0);
    std::printf("%s: %d plug-ins hosted\n", GetParam(), loaded);
}

INSTANTIATE_TEST_SUITE_P(Packages, VST2RealPlugins, ::testing::Values("zam-plugins", "dpf-plugins-vst"), Velmo::Tests::CaseName());

} // namespace
} // namespace Velmo::Tests
