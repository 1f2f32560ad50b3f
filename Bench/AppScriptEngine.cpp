// A param change script of a skin model mapping one param to three others
// ("low = this * 2; mid = this * 3; high = this * 4;"), per change of the source param,
// against the floor: the same mapping in C++, a listener on the value-changed event of a
// second source param of the same model setting three other params through the model
// objects.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FloorRatio.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/Command.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using Velmo::DataModel::ICaptureParam;

// Writes a small model to a temporary file, parses it into a live model and times two ways of
// passing one param's change on to three others. Both ways use the same model but separate params,
// so setting src does not run the listener and setting src2 does not run the script. The listener
// is attached before the timed rounds and detached before it goes out of scope. After the rounds
// the value of high is compared with four times src.
const char* const modelText =
    "<MODEL><PARAM id='src' max='10' on_value_changed_script='low = this * 2; mid = this * 3; high = this * 4;'/>"
    "<PARAM id='low' max='100'/><PARAM id='mid' max='100'/><PARAM id='high' max='100'/>"
    "<PARAM id='src2' max='10'/><PARAM id='low2' max='100'/><PARAM id='mid2' max='100'/><PARAM id='high2' max='100'/>"
    "<SCRIPT requires='*' script='void unused() {}'/></MODEL>";

// A missing id, or an object without the param interface, ends the process, so callers use the
// result unchecked. They borrow the pointer and do not delete it.
ICaptureParam* Param(Velmo::AppEngine::CSkinModel& model, const char* id)
{
    Velmo::Runtime::IDynamicObject* object = model.GetObjects().Find(id);
    auto* param = object != nullptr ? static_cast<ICaptureParam*>(object->GetInterface(
                                          Velmo::DataModel::InterfaceIds::CaptureParam))
                                    : nullptr;
    if (param == nullptr)
        std::abort();
    return param;
}

// The four pointers have no initial value and Execute follows them unchecked, so all of them must
// be set before the listener is added.
struct SMapping : Velmo::Core::ICommand
{
    ICaptureParam* source;
    ICaptureParam* low;
    ICaptureParam* mid;
    ICaptureParam* high;
    void Execute() override
    {
        // Execute gets no arguments, so the new value is read back from the source: 3 gives 6, 9
        // and 12.
        const double value = source->GetValue();
        low->SetValue(value * 2);
        mid->SetValue(value * 3);
        high->SetValue(value * 4);
    }
};

void BM_ParamChangeScriptAgainstCode(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path() / "velmo-bench-script.model").string();
    {
        // The inner block closes the stream, so the text is on disk before ParseModel opens the
        // path.
        std::ofstream out(path, std::ios::trunc);
        out << modelText;
    }
    Velmo::CoreUtilities::CMemMessageLog log;
    Velmo::AppEngine::CSkinParser parser(&log);
    Velmo::AppEngine::CSkinModel model(nullptr, nullptr);
    Velmo::AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
    if (!factory.ParseModel(path.c_str(), false))
        std::abort();
    ICaptureParam* src = Param(model, "src");
    SMapping mapping;
    mapping.source = Param(model, "src2");
    mapping.low = Param(model, "low2");
    mapping.mid = Param(model, "mid2");
    mapping.high = Param(model, "high2");
    mapping.source->GetValueChangedEvent().AddListener(mapping);

    // Both lambdas advance one counter. Values in a row run 1 to 9 and then 0, so they differ from
    // each other and stay below the max of 10.
    int step = 0;
    auto floor = [&] { mapping.source->SetValue(double(++step % 10)); };
    auto subject = [&] { src->SetValue(double(++step % 10)); };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 20000);
    // Exact comparison works here because small whole numbers times 4 have no rounding in a
    // double.
    if (Param(model, "high")->GetValue() != src->GetValue() * 4)
        state.SkipWithError("the script did not map the param");
    // The event was given a local object, so it must let go of it before mapping is destroyed.
    mapping.source->GetValueChangedEvent().RemoveListener(mapping);
    model.Disconnect();
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_ParamChangeScriptAgainstCode)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMicrosecond);
