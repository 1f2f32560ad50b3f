/*
 * Serves the plug-in's requests to its host: who the host is, which plug-in interfaces it makes
 * use of, and new message or attribute-list objects. The replies depend only on the arguments and
 * on fixed data, so the calls need no particular order.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3HostApplication.h"

#include "Platform/VST3/HostMessage.h"
#include "Velmo/Audio/PluginHost/VST3/VST3Text.h"

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult CVST3HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    using Platform::VST3::AnswerInterface;
    if (AnswerInterface<IHostApplication>(iid, this, obj) || AnswerInterface<IPlugInterfaceSupport>(iid, this, obj) ||
        AnswerInterface<FUnknown>(iid, static_cast<IHostApplication*>(this), obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult CVST3HostApplication::isPlugInterfaceSupported(const TUID iid)
{
    // The answer comes from this fixed list alone, so an interface the host starts or stops using
    // has to be changed here too.
    const TUIDValue* used[] = {&IComponent::iid,       &Vst::IAudioProcessor::iid, &IEditController::iid,
                               &IEditController2::iid, &IConnectionPoint::iid,     &IMidiMapping::iid,
                               &IUnitInfo::iid,        &IPluginBase::iid};
    for (const TUIDValue* id : used)
        if (SameTUID(iid, id->bytes))
            return kResultTrue;
    return kResultFalse;
}

tresult CVST3HostApplication::getName(String128 name)
{
    if (!name)
        return kInvalidArgument;
    // The loop stops at index 127 at the latest, which leaves the last place for the terminator.
    const std::u16string text = TextToUtf16(HostName);
    size_t i = 0;
    for (; i < text.size() && i < 127; ++i)
        name[i] = text[i];
    name[i] = 0;
    return kResultOk;
}

tresult CVST3HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    // Class and interface id must name the same type; a mixed pair gets kResultFalse and a null
    // object. No pointer to the new object is kept here, so releasing it is up to the caller.
    if (SameTUID(cid, IMessage::iid.bytes) && SameTUID(iid, IMessage::iid.bytes))
    {
        *obj = static_cast<IMessage*>(new Platform::VST3::CHostMessage);
        return kResultOk;
    }
    if (SameTUID(cid, IAttributeList::iid.bytes) && SameTUID(iid, IAttributeList::iid.bytes))
    {
        *obj = static_cast<IAttributeList*>(new Platform::VST3::CHostAttributeList);
        return kResultOk;
    }
    return kResultFalse;
}

} // namespace Velmo::Audio::VST3Host
