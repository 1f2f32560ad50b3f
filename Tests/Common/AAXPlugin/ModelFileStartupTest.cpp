// The module's start-up installs the skin model factory as the reader of model files, so
// that the data folder's "shared.model" and "global.model" are built for every instance.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Module/PluginRegistration.h"
#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"
#include "Velmo/AppEngine/ModelFileLoader.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

TEST(ModelFileStartup, ModelFilesAreReadOnceTheModuleHasStarted)
{
    ASSERT_TRUE(pluginStaticTypesRegistered);
    Velmo::Tests::CTemporaryFolder folder;
    folder.WriteFile("Model/shared.model", "<MODEL id='shared'><PARAM id='a' max='10' default='2' persistent='1'/>"
                                           "<FORMULA_PARAM id='b' formula='a*3' max='30' exposed='1'/>"
                                           "<CURVE id='c' y_default='0.5' persistent='1'/></MODEL>");
    Velmo::CoreUtilities::CMemMessageLog log;
    Velmo::AppEngine::CSkinModel model(nullptr, nullptr);
    ASSERT_TRUE(Velmo::AppEngine::LoadModelFile((folder / "Model/shared.model").c_str(), model, &log, nullptr));
    EXPECT_EQ(log.CountMessagesOfType(0), 0u);
    EXPECT_STREQ(model.GetId(), "shared");
    Velmo::Runtime::IDynamicObject* b = model.GetObjects().Find("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<Velmo::DataModel::IConstCaptureParam*>(
                  b->GetInterface(Velmo::DataModel::InterfaceIds::ConstCaptureParam))
                  ->GetValue(),
              6);
    EXPECT_NE(model.GetPersistentObjects().Find("c"), nullptr);
}

// The built module, copied beside a data folder whose shared model holds params, links,
// formulas, curves and a worker model: an instance reads it and its instance model at start
// (no "not loaded" line for either) and lets go of them, worker thread included, when it goes.
TEST(ModelFileStartup, AnInstanceOfTheModuleReadsTheSharedModelOfItsDataFolder)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::filesystem::path module = folder / "QXGainhall.so";
    std::filesystem::copy_file(VHOST_TEST_MODULE, module);
    folder.WriteFile("QXGainhall data/Model/shared.model",
                     "<MODEL id='shared'><PARAM id='a' max='10' default='2' persistent='1'/>"
                     "<PARAM id='b' max='10'/><PARAM_MULTI_LINK from='a;level' to='b' mux_function='max'/>"
                     "<CURVE id='c' y_default='0.5' persistent='1'/>"
                     "<FORMULA_CURVE id='f' formula='c(x)*a' exposed='1'/>"
                     "<WORKER_MODEL src='worker.model'/></MODEL>");
    folder.WriteFile("QXGainhall data/Model/worker.model",
                     "<MODEL><PARAM id='level' max='10' default='4'/><REQUIRED_OBJECTS object_ids='level'/></MODEL>");
    folder.WriteFile("QXGainhall data/Model/model.model", "<MODEL/>");

    testing::internal::CaptureStderr();
    {
        VHost::CModule loaded;
        std::string error;
        ASSERT_TRUE(loaded.Load(module.c_str(), error)) << error;
        const VHost::CComponent* component = loaded.GetEffect()->FindComponent(2, 2);
        ASSERT_NE(component, nullptr);
        VHost::CInstance instance(*loaded.GetEffect(), *component, 48000.0);
        EXPECT_TRUE(instance.Create(error)) << error;
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("shared.model\" not loaded"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("model.model\" not loaded"), std::string::npos) << errors;
}

} // namespace
