/*
 * Turns the edit gestures a plug-in reports into calls on the host's parameter collection, and
 * answers its interface queries. Begin and end bracket a gesture as a capture on one automatable
 * parameter, while the value itself goes through OnPerformEdit. The edit calls load the atomic
 * collection pointer once each, so after Forget they do nothing and still report success.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3ComponentHandler.h"

#include "Velmo/Audio/PluginHost/VST3/VST3HostParamsAdapter.h"

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using Platform::VST3::AnswerInterface;

tresult CVST3ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (AnswerInterface<IComponentHandler>(iid, this, obj) || AnswerInterface<IUnitHandler>(iid, this, obj) ||
        AnswerInterface<IComponentHandler2>(iid, this, obj) ||
        AnswerInterface<FUnknown>(iid, static_cast<IComponentHandler*>(this), obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult CVST3ComponentHandler::beginEdit(ParamID id)
{
    if (CVST3HostParamsAdapter* driven = params.load())
        if (CVST3HostParamAdapter* entry = driven->Find(driven->IndexOfAutomatable(id)))
            entry->BeginCapture();
    return kResultOk;
}

tresult CVST3ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    // Unlike the capture calls, this also accepts ids that cannot be automated: their value is
    // stored, but no entry announces it.
    if (CVST3HostParamsAdapter* driven = params.load())
        driven->OnPerformEdit(id, valueNormalized);
    return kResultOk;
}

tresult CVST3ComponentHandler::endEdit(ParamID id)
{
    if (CVST3HostParamsAdapter* driven = params.load())
        if (CVST3HostParamAdapter* entry = driven->Find(driven->IndexOfAutomatable(id)))
            entry->EndCapture();
    return kResultOk;
}

} // namespace Velmo::Audio::VST3Host
