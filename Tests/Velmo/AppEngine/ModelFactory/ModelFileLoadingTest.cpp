/*
 * Writes model files to a temporary folder, loads them through the registered file loader and
 * checks the values of the finished model. The main model pulls in a second file as a worker,
 * whose objects appear under the worker's id, as in meters.level. Links, formulas and curves are
 * checked first with the defaults, then after changes, and once more after a saved state is
 * restored. The state has to be saved before the changes, since restoring brings back the values
 * of that moment. A path with no file behind it must fail and leave a message.
 */
#include "Velmo/AppEngine/ModelFactory/ModelFileLoading.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/ModelFileLoader.h"
#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace ModelFileLoadingTestLocal
{

namespace
{

using namespace Velmo;

// Gives null for an unknown id. Used for sum and meters.doubled, whose values come from formulas
// and are only read.
DataModel::IConstCaptureParam* ConstParam(AppEngine::ISkinModel& model, const char* id)
{
    Runtime::IDynamicObject* object = model.GetObjects().Find(id);
    return object ? static_cast<DataModel::IConstCaptureParam*>(
                        object->GetInterface(DataModel::InterfaceIds::ConstCaptureParam))
                  : nullptr;
}

// The cast is right only as long as the interface id and the target type name the same interface;
// change both together.
DataModel::ICaptureParam* Param(AppEngine::ISkinModel& model, const char* id)
{
    Runtime::IDynamicObject* object = model.GetObjects().Find(id);
    return object ? static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                  : nullptr;
}

// The defaults are chosen so that every derived value can be worked out by hand, before and after
// the changes.
TEST(ModelFileLoading, ModelFileReadThroughTheLoaderAndItsStateSavedAndRestored)
{
    Tests::CTemporaryFolder folder;
    // Persistence is asked for in two ways: gain, title and shape carry the attribute, while trim
    // and meters.level are named by PERSISTENT_PARAMS. The derived objects mirror, loudest, sum
    // and response are not marked.
    folder.WriteFile("model.model",
                     "<MODEL id='main'>"
                     "<PARAM id='gain' max='10' default='2' persistent='1'/>"
                     "<PARAM id='trim' max='10' default='1'/>"
                     "<PARAM id='mirror' max='10'/><PARAM_LINK from='gain' to='mirror'/>"
                     "<FORMULA_PARAM id='sum' formula='gain+trim' max='20' exposed='1'/>"
                     "<STRING id='title' default='Main' persistent='1'/>"
                     "<PERSISTENT_PARAMS param_ids='trim;meters.level'/><TIMER id='tick' refresh_time_ms='100'/>"
                     "<CURVE id='shape' y_max='10' y_default='1' persistent='1'/>"
                     "<FORMULA_CURVE id='response' formula='shape(x)*gain' y_max='100' exposed='1'/>"
                     "<PARAM id='loudest' max='10'/><PARAM_MULTI_LINK from='gain;trim' to='loudest' mux_function='max'/>"
                     "<WORKER_MODEL src='work/meters.model' id='meters'/>"
                     "<REQUIRED_OBJECTS object_ids='meters.doubled'/>"
                     "</MODEL>");
    // Lies where src='work/meters.model' points, seen from the folder of the main file. Inside,
    // the ids have no prefix: level here is meters.level in the main model.
    folder.WriteFile("work/meters.model", "<MODEL><PARAM id='level' max='10' default='3'/>"
                                          "<FORMULA_PARAM id='doubled' formula='level*2' max='20'/>"
                                          "<REQUIRED_OBJECTS object_ids='level;doubled'/></MODEL>");
    // The loaders are shared state outside the model. They have to be set before LoadModelFile,
    // which uses them for the main file.
    AppEngine::SetModelFileLoaders(&AppEngine::LoadModelFileWithFactory, nullptr);
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinModel model(nullptr, nullptr);
    model.SetMessageLog(&log);
    const bool loaded = AppEngine::LoadModelFile((folder / "model.model").c_str(), model, &log, nullptr);
    // Reset before the first ASSERT, because a failing ASSERT leaves the test at once and would
    // carry the loaders over into other tests.
    AppEngine::SetModelFileLoaders(nullptr, nullptr);
    ASSERT_TRUE(loaded);
    for (const auto& entry : log.GetEntries())
        EXPECT_NE(entry.type, 0) << entry.text.GetCString();
    EXPECT_STREQ(model.GetId(), "main");
    EXPECT_TRUE(model.IsEnabled());
    ASSERT_TRUE(Param(model, "gain") && Param(model, "trim") && Param(model, "mirror") && ConstParam(model, "sum"));
    EXPECT_EQ(Param(model, "mirror")->GetValue(), 2);
    // gain 2 plus trim 1.
    EXPECT_EQ(ConstParam(model, "sum")->GetValue(), 3);
    EXPECT_EQ(model.GetObjects().Find("tick.elapsed") != nullptr, true);
    auto* shape = static_cast<DataModel::ICaptureCurve*>(
        model.GetObjects().Find("shape")->GetInterface(DataModel::InterfaceIds::CaptureCurve));
    auto* response = static_cast<DataModel::IConstCaptureCurve*>(
        model.GetObjects().Find("response")->GetInterface(DataModel::InterfaceIds::ConstCaptureCurve));
    ASSERT_TRUE(shape && response && Param(model, "loudest") && Param(model, "meters.level") &&
                ConstParam(model, "meters.doubled"));
    // The curve is 1 everywhere by default and is multiplied by gain 2.
    EXPECT_EQ(response->GetValue().Evaluate(0.5), 2);
    // The larger of gain 2 and trim 1.
    EXPECT_EQ(Param(model, "loudest")->GetValue(), 2);
    // Computed in the worker from its level, 3 times 2, and read here through the main model.
    EXPECT_EQ(ConstParam(model, "meters.doubled")->GetValue(), 6);

    AppEngine::CModelState state;
    // (The result tells whether property initializers were applied; this model has none.)
    model.SaveState(state, nullptr, false);
    Param(model, "gain")->SetValue(7);
    Param(model, "trim")->SetValue(5);
    // 7 plus 5: the formula follows both params without any further call.
    EXPECT_EQ(ConstParam(model, "sum")->GetValue(), 12);
    shape->SetValue(Math::CConstantFunction(4));
    // The curve is now 4 and gain is 7, so the product is 28. A change of either source updates
    // the response.
    EXPECT_EQ(response->GetValue().Evaluate(0.5), 28);
    EXPECT_EQ(Param(model, "loudest")->GetValue(), 7);
    // The worker's level is saved with the model, through its proxy.
    Param(model, "meters.level")->SetValue(8);
    // The new level 8 went to the worker and its doubled value came back as 16.
    EXPECT_EQ(ConstParam(model, "meters.doubled")->GetValue(), 16);
    // Only stored values need to come back. mirror, loudest and the formulas then follow from
    // gain, trim, shape and the level, and show their first values again.
    model.RestoreState(state);
    EXPECT_EQ(Param(model, "meters.level")->GetValue(), 3);
    EXPECT_EQ(ConstParam(model, "meters.doubled")->GetValue(), 6);
    EXPECT_EQ(response->GetValue().Evaluate(0.5), 2);
    EXPECT_EQ(Param(model, "loudest")->GetValue(), 2);
    EXPECT_EQ(Param(model, "gain")->GetValue(), 2);
    EXPECT_EQ(Param(model, "trim")->GetValue(), 1);
    EXPECT_EQ(Param(model, "mirror")->GetValue(), 2);
    EXPECT_EQ(ConstParam(model, "sum")->GetValue(), 3);
}

// The loader function is called directly here, so no loader has to be registered first.
TEST(ModelFileLoading, MissingFileFails)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinModel model(nullptr, nullptr);
    EXPECT_FALSE(AppEngine::LoadModelFileWithFactory("/nonexistent/velmo.model", model, &log, nullptr));
    EXPECT_FALSE(log.GetEntries().empty());
}

} // namespace

} // namespace ModelFileLoadingTestLocal
