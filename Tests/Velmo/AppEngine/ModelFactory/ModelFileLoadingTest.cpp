#include "Velmo/AppEngine/ModelFactory/ModelFileLoading.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/ModelFileLoader.h"
#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;

DataModel::IConstCaptureParam* ConstParam(AppEngine::ISkinModel& model, const char* id)
{
    Runtime::IDynamicObject* object = model.GetObjects().Find(id);
    return object ? static_cast<DataModel::IConstCaptureParam*>(
                        object->GetInterface(DataModel::InterfaceIds::ConstCaptureParam))
                  : nullptr;
}

DataModel::ICaptureParam* Param(AppEngine::ISkinModel& model, const char* id)
{
    Runtime::IDynamicObject* object = model.GetObjects().Find(id);
    return object ? static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                  : nullptr;
}

TEST(ModelFileLoading, ModelFileReadThroughTheLoaderAndItsStateSavedAndRestored)
{
    Tests::CTemporaryFolder folder;
    folder.WriteFile("model.model",
                     "<MODEL id='main'>"
                     "<PARAM id='gain' max='10' default='2' persistent='1'/>"
                     "<PARAM id='trim' max='10' default='1'/>"
                     "<PARAM id='mirror' max='10'/><PARAM_LINK from='gain' to='mirror'/>"
                     "<FORMULA_PARAM id='sum' formula='gain+trim' max='20' exposed='1'/>"
                     "<STRING id='title' default='Main' persistent='1'/>"
                     "<PERSISTENT_PARAMS param_ids='trim'/><TIMER id='tick' refresh_time_ms='100'/>"
                     "</MODEL>");
    AppEngine::InstallModelFileLoader();
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinModel model(nullptr, nullptr);
    model.SetMessageLog(&log);
    const bool loaded = AppEngine::LoadModelFile((folder / "model.model").c_str(), model, &log, nullptr);
    AppEngine::SetModelFileLoaders(nullptr, nullptr);
    ASSERT_TRUE(loaded);
    for (const auto& entry : log.GetEntries())
        EXPECT_NE(entry.type, 0) << entry.text.GetCString();
    EXPECT_STREQ(model.GetId(), "main");
    EXPECT_TRUE(model.IsEnabled());
    ASSERT_TRUE(Param(model, "gain") && Param(model, "trim") && Param(model, "mirror") && ConstParam(model, "sum"));
    EXPECT_EQ(Param(model, "mirror")->GetValue(), 2);
    EXPECT_EQ(ConstParam(model, "sum")->GetValue(), 3);
    EXPECT_EQ(model.GetObjects().Find("tick.elapsed") != nullptr, true);

    AppEngine::CModelState state;
    // (The result tells whether property initializers were applied; this model has none.)
    model.SaveState(state, nullptr, false);
    Param(model, "gain")->SetValue(7);
    Param(model, "trim")->SetValue(5);
    EXPECT_EQ(ConstParam(model, "sum")->GetValue(), 12);
    model.RestoreState(state);
    EXPECT_EQ(Param(model, "gain")->GetValue(), 2);
    EXPECT_EQ(Param(model, "trim")->GetValue(), 1);
    EXPECT_EQ(Param(model, "mirror")->GetValue(), 2);
    EXPECT_EQ(ConstParam(model, "sum")->GetValue(), 3);
}

TEST(ModelFileLoading, MissingFileFails)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinModel model(nullptr, nullptr);
    EXPECT_FALSE(AppEngine::LoadModelFileWithFactory("/nonexistent/velmo.model", model, &log, nullptr));
    EXPECT_FALSE(log.GetEntries().empty());
}

} // namespace
