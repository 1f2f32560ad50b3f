#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <tinyxml2.h>

#include "PluginModelTestSupport.h"
#include "Support/FunctionCommand.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Audio/Plugin/AudioPluginModel.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Serialization/EmptyDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace
{

using Velmo::AppEngine::ISkinModel;
using Velmo::Audio::Plugin::CAudioPluginModel;
using Velmo::Audio::Plugin::CGUIConnections;
using Velmo::Serialization::CXmlDataObject;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CTemporaryFolder;
using namespace Velmo::Tests::PluginModel;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

class AudioPluginModelTest : public testing::Test
{
protected:
    AudioPluginModelTest() : paths(folder) { connections.dataPaths = &paths; }

    // Connects a new plug-in model to the test record.
    std::unique_ptr<CAudioPluginModel> Connected()
    {
        auto model = std::make_unique<CAudioPluginModel>(nullptr);
        model->Connect(&connections);
        return model;
    }

    static void Disconnect(CAudioPluginModel& model)
    {
        model.UnloadModels();
        model.Connect(nullptr);
    }

    std::string StateFile(const char* name) const { return paths.userDataFolder + name; }

    CTemporaryFolder folder;
    CTestDataPaths paths;
    CInstalledTestLoaders loaders;
    CGUIConnections connections;
};

TEST_F(AudioPluginModelTest, InstancesShareTheSharedAndGlobalModels)
{
    paths.WriteModelFile("model.model", "param gain 0.5\n");
    paths.WriteModelFile("shared.model", "param link 1\nwatch\n");
    paths.WriteModelFile("global.model", "param theme 2\nwatch\n");

    auto first = Connected();
    auto second = Connected();
    ASSERT_NE(first->GetSharedModel(), nullptr);
    ASSERT_NE(first->GetGlobalModel(), nullptr);
    ASSERT_NE(first->GetModel(), nullptr);
    EXPECT_EQ(first->GetSharedModel(), second->GetSharedModel());
    EXPECT_EQ(first->GetGlobalModel(), second->GetGlobalModel());
    EXPECT_NE(first->GetModel(), second->GetModel());
    // The second instance found both in the registry: each file was parsed once.
    EXPECT_EQ(LoaderRecord().modelFileLoads, 2);
    EXPECT_EQ(LoaderRecord().pluginModelFileLoads, 2);

    // The instance model is loaded on the model thread, seeing the shared and global models
    // and a copy of the record.
    EXPECT_NE(LoaderRecord().lastThread, std::this_thread::get_id());
    EXPECT_EQ(LoaderRecord().lastShared, second->GetSharedModel());
    EXPECT_EQ(LoaderRecord().lastGlobal, second->GetGlobalModel());
    ASSERT_NE(LoaderRecord().lastConnections, nullptr);
    EXPECT_NE(LoaderRecord().lastConnections, &connections);
    EXPECT_EQ(LoaderRecord().lastConnections->GetDataPaths(), &paths);

    Disconnect(*first);
    EXPECT_EQ(first->GetSharedModel(), nullptr);
    EXPECT_EQ(first->GetGlobalModel(), nullptr);
    EXPECT_EQ(LoaderRecord().modelsDestroyed, 0);
    EXPECT_EQ(GetParamOnModelThread(second->GetSharedModel(), "link"), 1.0);

    second.reset();
    EXPECT_EQ(LoaderRecord().modelsDestroyed, 2);

    // The registry is empty again: a new instance parses the files anew.
    auto third = Connected();
    EXPECT_EQ(LoaderRecord().modelFileLoads, 4);
    Disconnect(*third);
    EXPECT_EQ(LoaderRecord().modelsDestroyed, 4);
}

TEST_F(AudioPluginModelTest, ModelFileWithAnErrorYieldsNoModel)
{
    paths.WriteModelFile("model.model", "param gain 0.5\nerror\n");
    paths.WriteModelFile("shared.model", "param link 1\nerror\nwatch\n");
    paths.WriteModelFile("global.model", "param theme 2\n");
    auto model = Connected();
    EXPECT_EQ(model->GetModel(), nullptr);
    EXPECT_EQ(model->GetSharedModel(), nullptr);
    EXPECT_NE(model->GetGlobalModel(), nullptr);
    EXPECT_EQ(LoaderRecord().modelsDestroyed, 1);
}

TEST_F(AudioPluginModelTest, WithoutModelFilesStateAndEnableSucceedWithoutEffect)
{
    auto model = Connected();
    EXPECT_EQ(model->GetModel(), nullptr);
    EXPECT_EQ(model->GetSharedModel(), nullptr);
    EXPECT_EQ(model->GetGlobalModel(), nullptr);
    EXPECT_EQ(LoaderRecord().modelFileLoads + LoaderRecord().pluginModelFileLoads, 0);

    CXmlDataObject state("Preset", 0);
    EXPECT_TRUE(model->Serialize(state));
    char* text = nullptr;
    ASSERT_TRUE(state.ToString(&text));
    EXPECT_NE(std::string(text).find("<Preset/>"), std::string::npos) << text;
    delete[] text;
    EXPECT_TRUE(model->DeSerialize(state));
    EXPECT_TRUE(model->IsEnabled());
    model->Enable(false);
    EXPECT_TRUE(model->IsEnabled());
}

TEST_F(AudioPluginModelTest, WithoutALoaderNothingIsLoaded)
{
    Velmo::AppEngine::SetModelFileLoaders(nullptr, nullptr);
    paths.WriteModelFile("model.model", "param gain 0.5\n");
    paths.WriteModelFile("global.model", "param theme 2\n");
    auto model = Connected();
    EXPECT_EQ(model->GetModel(), nullptr);
    EXPECT_EQ(model->GetGlobalModel(), nullptr);
}

TEST_F(AudioPluginModelTest, InstanceModelStateRoundTripsThroughADataObject)
{
    paths.WriteModelFile("model.model", "id inst\nparam gain 0.25\nparam mix 1\n");
    auto model = Connected();
    ASSERT_NE(model->GetModel(), nullptr);
    SetParamOnModelThread(model->GetModel(), "gain", 0.75);

    CXmlDataObject state("Preset", 0);
    ASSERT_TRUE(model->Serialize(state));
    SetParamOnModelThread(model->GetModel(), "gain", 0.1);
    SetParamOnModelThread(model->GetModel(), "mix", 3);
    EXPECT_TRUE(model->DeSerialize(state));
    EXPECT_EQ(GetParamOnModelThread(model->GetModel(), "gain"), 0.75);
    EXPECT_EQ(GetParamOnModelThread(model->GetModel(), "mix"), 1.0);

    // The state holds the model under its name.
    char* text = nullptr;
    ASSERT_TRUE(state.ToString(&text));
    EXPECT_NE(std::string(text).find("<inst"), std::string::npos) << text;
    delete[] text;

    // A partial state without the model keeps the values; a complete one resets them.
    SetParamOnModelThread(model->GetModel(), "gain", 0.6);
    Velmo::Serialization::CEmptyDataObject partial(nullptr, true);
    EXPECT_TRUE(model->DeSerialize(partial));
    EXPECT_EQ(GetParamOnModelThread(model->GetModel(), "gain"), 0.6);
    CXmlDataObject without("Preset", 0);
    EXPECT_TRUE(model->DeSerialize(without));
    EXPECT_EQ(GetParamOnModelThread(model->GetModel(), "gain"), 0.25);
}

TEST_F(AudioPluginModelTest, UnnamedInstanceModelIsStoredAsModel)
{
    paths.WriteModelFile("model.model", "param gain 0.25\n");
    auto model = Connected();
    CXmlDataObject state("Preset", 0);
    ASSERT_TRUE(model->Serialize(state));
    EXPECT_TRUE(state.HasValue("model"));
}

TEST_F(AudioPluginModelTest, ChangeEventsOfInstanceAndSharedModelsAreRepublished)
{
    paths.WriteModelFile("model.model", "param gain 0.25\n");
    paths.WriteModelFile("shared.model", "param link 1\n");
    paths.WriteModelFile("global.model", "param theme 2\n");
    auto model = Connected();
    CFunctionCommand changed;
    CFunctionCommand secondary;
    model->GetModelChangedEvent().AddListener(changed);
    model->GetModelSecondaryChangedEvent().AddListener(secondary);

    SetParamOnModelThread(model->GetModel(), "gain", 0.5);
    EXPECT_EQ(changed.runs, 1);
    EXPECT_EQ(secondary.runs, 1);
    SetParamOnModelThread(model->GetSharedModel(), "link", 0);
    EXPECT_EQ(changed.runs, 2);
    EXPECT_EQ(secondary.runs, 2);
    SetParamOnModelThread(model->GetGlobalModel(), "theme", 5);
    EXPECT_EQ(changed.runs, 2);
    EXPECT_EQ(secondary.runs, 2);

    model->GetModelChangedEvent().RemoveListener(changed);
    model->GetModelSecondaryChangedEvent().RemoveListener(secondary);
}

TEST_F(AudioPluginModelTest, EnableActsOnTheInstanceModel)
{
    paths.WriteModelFile("model.model", "param gain 0.25\n");
    auto model = Connected();
    CFunctionCommand changed;
    model->GetEnableChangedEvent().AddListener(changed);
    EXPECT_FALSE(model->IsEnabled());
    model->Enable(true);
    EXPECT_TRUE(model->IsEnabled());
    EXPECT_EQ(changed.runs, 1);
    model->GetEnableChangedEvent().RemoveListener(changed);
}

TEST_F(AudioPluginModelTest, GlobalModelValuesOutliveThePlugin)
{
    paths.WriteModelFile("global.model", "param theme 2\n");
    const std::string stateFile = StateFile("global.model.xml");
    {
        auto model = Connected();
        ASSERT_NE(model->GetGlobalModel(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(stateFile));
        SetParamOnModelThread(model->GetGlobalModel(), "theme", 7);
        ASSERT_TRUE(std::filesystem::exists(stateFile));

        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile(stateFile.c_str()), tinyxml2::XML_SUCCESS);
        ASSERT_NE(document.RootElement(), nullptr);
        EXPECT_STREQ(document.RootElement()->Name(), "Global");
        EXPECT_NE(document.RootElement()->FirstChildElement("global.model"), nullptr);
    }
    auto reloaded = Connected();
    ASSERT_NE(reloaded->GetGlobalModel(), nullptr);
    EXPECT_EQ(GetParamOnModelThread(reloaded->GetGlobalModel(), "theme"), 7.0);
}

TEST_F(AudioPluginModelTest, NamedGlobalModelIsStoredUnderItsName)
{
    paths.WriteModelFile("global.model", "id prefs\nparam theme 2\n");
    auto model = Connected();
    ASSERT_NE(model->GetGlobalModel(), nullptr);
    SetParamOnModelThread(model->GetGlobalModel(), "theme", 3);
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(StateFile("prefs.xml").c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_NE(document.RootElement()->FirstChildElement("prefs"), nullptr);
}

TEST_F(AudioPluginModelTest, CorruptGlobalStateFileIsRefusedCleanly)
{
    paths.WriteModelFile("global.model", "param theme 2\n");
    std::filesystem::create_directories(paths.userDataFolder);
    const std::string stateFile = StateFile("global.model.xml");
    {
        std::ofstream corrupt(stateFile);
        corrupt << "<Global><global.model><state version=\"5\"";
    }
    auto model = Connected();
    ASSERT_NE(model->GetGlobalModel(), nullptr);
    EXPECT_EQ(GetParamOnModelThread(model->GetGlobalModel(), "theme"), 2.0);

    // The next change writes a sound file again.
    SetParamOnModelThread(model->GetGlobalModel(), "theme", 4);
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.LoadFile(stateFile.c_str()), tinyxml2::XML_SUCCESS) << ReadFile(stateFile);
}

} // namespace
