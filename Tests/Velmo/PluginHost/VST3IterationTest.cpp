// The classes of a VST 3 module and its file loader: only audio-module classes are offered,
// several are chosen among (cancelling shows nothing), broken modules and files that are no
// module are reported by their file title, and every load the iteration made is freed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ShellIterator.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "VST3TestModules.h"
#include "Platform/VST3/ForeignCalls.h"

// These tests drive the class iterator and the property loader with small test modules while the
// fixture stands in for the user. It replaces two process-wide hooks, the plug-in chooser and the
// error reporter, with functions that record what they are given. A load of a module with one
// class yields a value directly; with several, the chooser's index picks the class, and a negative
// index gives up quietly. A null result therefore means either cancelled or failed, and only the
// recorded errors tell the two apart.
VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests
{
namespace
{

using namespace Audio::VST3Host;
using Audio::VSTHost::SetHostedPluginChooser;
using Audio::VSTHost::SetHostedPluginErrorReporter;

// A fresh fixture is made for every test, so the counters and recorded texts start empty each
// time.
class VST3Iteration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hooks capture this fixture but are stored outside it, so TearDown has to remove
        // them. Otherwise a later load could call into a fixture that no longer exists.
        SetHostedPluginChooser(
            [this](const char* t, const char*, const std::vector<std::string>& names)
            {
                ++asked;
                title = t;
                shown = names;
                return answer;
            });
        SetHostedPluginErrorReporter([this](const char* caption, const char* text)
                                     { errors.push_back(std::string(caption) + "|" + text); });
    }
    void TearDown() override
    {
        SetHostedPluginChooser(nullptr);
        SetHostedPluginErrorReporter(nullptr);
    }

    int asked = 0;
    // The index the chooser returns into the offered names. With Alpha, Beta and Gamma, 1 picks
    // Beta and -1 cancels.
    int answer = 0;
    std::string title;
    std::vector<std::string> shown;
    // One entry per report, with caption and text joined by a bar so that a single comparison
    // covers both.
    std::vector<std::string> errors;
};

TEST_F(VST3Iteration, OnlyAudioModuleClassesAreListedInFactoryOrder)
{
    CVST3TestModule three("VST3TestThree");
    {
        // The scope lets the iterator's destructor run before the final check. Stop has freed the
        // load by then, and the destructor must not free it a second time.
        CVST3PluginIterator iterator(three.path);
        std::vector<std::string> names;
        for (iterator.Begin(); !iterator.IsAtEnd(); iterator.Next())
            names.push_back(iterator.Get()->GetName());
        EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
        EXPECT_EQ(three.Count("InitDll"), 1u);
        iterator.Stop();
        EXPECT_EQ(three.Count("ExitDll"), 1u);
    }
    EXPECT_EQ(three.Count("ExitDll"), 1u) << "stop and destruction free the load once";
}

TEST_F(VST3Iteration, LoaderTakesASingleClassAndChoosesAmongSeveral)
{
    CVST3TestModule effect("VST3TestEffect");
    CVST3PluginPropertyLoader loader;
    // Load returns a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> value(loader.Load(effect.path.c_str()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(asked, 0) << "one class: no choice";
    // GetInterface hands back an untyped pointer into the value, which is valid only as long as
    // the value is.
    auto* vst3 = static_cast<CVST3PluginPropertyValue*>(value->GetInterface(CVST3PluginPropertyValue::ClassId));
    ASSERT_NE(vst3, nullptr);
    EXPECT_EQ(vst3->GetClassId(), Steinberg::FUID(VST3EffectClass));
    EXPECT_NE(vst3->GetPlugin(), nullptr);

    CVST3TestModule three("VST3TestThree");
    answer = 1;
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> chosen(loader.Load(three.path.c_str()));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(title, "VST3 Plug-In Shell - Select");
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    auto* beta = static_cast<CVST3PluginPropertyValue*>(chosen->GetInterface(CVST3PluginPropertyValue::ClassId));
    EXPECT_EQ(beta->GetClassId(), Steinberg::FUID(VST3BetaClass));
    EXPECT_STREQ(beta->GetPluginName().GetCString(), "Beta");

    answer = -1;
    // Reuses the three-class module, so the null comes from the choice and not from a module that
    // cannot be read. The error check after it covers the successful loads too.
    EXPECT_EQ(loader.Load(three.path.c_str()), nullptr);
    EXPECT_TRUE(errors.empty()) << "cancelling shows nothing";
}

TEST_F(VST3Iteration, BrokenModulesAndOtherFilesAreReported)
{
    CVST3TestModule broken("VST3TestBroken");
    CVST3PluginPropertyLoader loader;
    EXPECT_EQ(loader.Load(broken.path.c_str()), nullptr);
    CTemporaryFolder folder;
    // The extension is right but the content is plain text. The braces around the write close the
    // file before the loader opens it.
    const std::string text = folder / "Notes.vst3";
    { std::ofstream(text) << "not a module"; }
    EXPECT_EQ(loader.Load(text.c_str()), nullptr);
    // Must hold before the entries are indexed below; exactly two also shows that each failed load
    // reports once.
    ASSERT_EQ(errors.size(), 2u);
    // The title is the file name without folder and extension.
    EXPECT_EQ(errors[0], "Error Loading the Plug-In|Could not load \"VST3TestBroken\"\n\nPlease check that this is a "
                         "compatible 64-bit Intel VST3 plug-in.");
    EXPECT_NE(errors[1].find("\"Notes\""), std::string::npos);

    // The value and the loader are registered by their class ids.
    EXPECT_TRUE(Runtime::IsRegistered(CVST3PluginPropertyValue::ClassId,
                                      Audio::PluginHost::IAudioPluginPropertyValue::InterfaceId));
    EXPECT_TRUE(Runtime::IsRegistered(CVST3PluginPropertyLoader::ClassId,
                                      DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId));

    // A local registry is filled by hand, so this part does not depend on the global registration
    // checked above.
    DataModel::Objects::CNamedObjectsFactoryAggregate registry;
    RegisterVST3Loaders(registry);
    void* object = registry.CreateObject("vst3_file_loader", DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId,
                                         nullptr);
    ASSERT_NE(object, nullptr);
    // The object came back as a void pointer, so it is returned to the registry that made it,
    // together with the interface id it was requested by, and is not deleted here.
    registry.DestroyObject(object, DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId);
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
