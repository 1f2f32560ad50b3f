// The plug-in model reading its model file with the loaders the module installs: the
// plug-in's objects and the shared model's appear in the instance model.

#include <gtest/gtest.h>

#include "PluginModelTestSupport.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Audio/Plugin/AudioPluginModel.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/PluginModelFileLoading.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace
{

using namespace Velmo;
using namespace Velmo::Tests::PluginModel;

// Covers the whole way of a value: from the host's connections or the shared model's file, through
// a link in the main model's file, into a param of the main model.
TEST(PluginModelExposure, TheModelFileSeesThePluginsAndTheSharedModelsObjects)
{
    Tests::CTemporaryFolder folder;
    CTestDataPaths paths(folder);
    // The default of 3 is what the mirror must show once the links are set up; max 10 leaves room
    // for the 4 written later.
    paths.WriteModelFile("shared.model", "<MODEL id='shared'><PARAM id='link' max='10' default='3' exposed='1'/></MODEL>");
    // Neither param declares a default, so the 3 and the 48000 expected below have to arrive
    // through the links. The shared object is addressed with the id of its model as prefix, as in
    // shared.link.
    paths.WriteModelFile("model.model", "<MODEL id='main'>"
                                        "<PARAM id='mirror' max='10'/><PARAM_LINK from='shared.link' to='mirror'/>"
                                        "<PARAM id='rate' max='1000000'/><PARAM_LINK from='dsp.sample_rate' to='rate'/>"
                                        "</MODEL>");
    Core::TValue<double> sampleRate(48000);
    Core::TValue<double> blockSize(512);
    Audio::Plugin::CGUIConnections connections;
    connections.dataPaths = &paths;
    connections.sampleRate = &sampleRate;
    connections.maxBlockSize = &blockSize;
    // Must come before Connect, because the models are read with whatever loaders are installed at
    // that time.
    Audio::Plugin::InstallPluginModelFileLoaders();
    {
        // The inner block ends the plug-in's life before the loaders are taken out, and before the
        // connections, values and paths it points at go away.
        Audio::Plugin::CAudioPluginModel plugin(nullptr);
        plugin.Connect(&connections);
        const AppEngine::ISkinModel* model = plugin.GetModel();
        ASSERT_NE(model, nullptr);
        bool rateExposed = false;
        // Starts at the opposite of the expected result, as rateExposed does, so the checks fail
        // if the lookup never ran.
        bool blockSizeExposed = true;
        double rate = 0;
        OnModelThread([&] {
            Runtime::IDynamicObject* exposed = model->GetObjects().Find("dsp.sample_rate");
            rateExposed = exposed != nullptr && exposed->GetInterface(DataModel::InterfaceIds::ConstCaptureParam);
            if (rateExposed)
                rate = static_cast<DataModel::IConstCaptureParam*>(
                           exposed->GetInterface(DataModel::InterfaceIds::ConstCaptureParam))
                           ->GetValue();
            // Only what the file names.
            blockSizeExposed = model->GetObjects().Find("dsp.max_block_size") != nullptr;
        });
        EXPECT_TRUE(rateExposed);
        EXPECT_EQ(rate, 48000);
        EXPECT_FALSE(blockSizeExposed);
        EXPECT_EQ(GetParamOnModelThread(model, "rate"), 48000);
        EXPECT_EQ(GetParamOnModelThread(model, "mirror"), 3);
        // A change after loading must pass through the link too: 3 becomes 4 without another load.
        SetParamOnModelThread(plugin.GetSharedModel(), "link", 4);
        EXPECT_EQ(GetParamOnModelThread(model, "mirror"), 4);
        plugin.UnloadModels();
        plugin.Connect(nullptr);
    }
    // The loaders are global, so they are removed here to keep later tests in the process from
    // using them.
    AppEngine::SetModelFileLoaders(nullptr, nullptr);
}

} // namespace
