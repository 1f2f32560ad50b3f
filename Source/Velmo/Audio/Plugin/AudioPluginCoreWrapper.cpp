/*
 * Presents running plug-in internals as a second plug-in whose parameters are those the host
 * connected, and lets that host cut such views loose. Each view adds itself to a process-wide list
 * on construction and leaves it on destruction, both under the list's mutex. DetachAll walks the
 * same list under the same mutex; afterwards the processor of a detached view shows an empty
 * parameter list and ignores SetParamValue.
 */
#include "Velmo/Audio/Plugin/AudioPluginCoreWrapper.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"

namespace Velmo::Audio::Plugin
{

namespace
{
// Shown in place of the host parameters when the host connected none.
class CNoParams : public virtual IAudioProcessor::Params
{
public:
    using Param = DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>;
    int GetCount() const override { return 0; }
    const Param* GetAt(int) const override { return nullptr; }
    Param* GetAt(int) override { return nullptr; }
};

CNoParams noParams;

// Every live view, so that the views over internals that go away can be cut loose.
struct CLiveViews
{
    std::mutex lock;
    std::vector<CAudioPluginCoreWrapper*> views;
};

CLiveViews& LiveViews()
{
    static CLiveViews live;
    return live;
}
} // namespace

CAudioPluginCoreWrapper::CAudioPluginCoreWrapper(CAudioPluginInternalsBase* internals)
    : CAudioPluginOverInternals(internals), processor(internals)
{
    CLiveViews& live = LiveViews();
    std::lock_guard guard(live.lock);
    live.views.push_back(this);
}

CAudioPluginCoreWrapper::~CAudioPluginCoreWrapper()
{
    CLiveViews& live = LiveViews();
    // Members are destroyed only after this body, so while DetachAll walks the list on another
    // thread, the destructor waits here with the processor still intact.
    std::lock_guard guard(live.lock);
    live.views.erase(std::remove(live.views.begin(), live.views.end(), this), live.views.end());
}

void CAudioPluginCoreWrapper::DetachAll(const CAudioPluginInternalsBase* internals)
{
    CLiveViews& live = LiveViews();
    // The mutex is not recursive: nothing reached from Detach may create or destroy a view on this
    // thread.
    std::lock_guard guard(live.lock);
    for (CAudioPluginCoreWrapper* view : live.views)
        if (view->internals == internals)
        {
            view->processor.Detach();
            view->internals = nullptr;
        }
}

void CAudioPluginCoreWrapper::CAudioProcessor::Detach()
{
    // Comes first, while the followed parameter still exists and before the pointers are
    // forgotten.
    FollowBypassParam(nullptr, false);
    hostParams = nullptr;
    internals = nullptr;
}

// internals must not be null, as its connections are read right here.
CAudioPluginCoreWrapper::CAudioProcessor::CAudioProcessor(CAudioPluginInternalsBase* internals)
    : CAudioProcessorOverInternals(internals), hostParams(internals->GetGUIConnections().GetInputParams())
{
    if (hostParams && hostParams->GetCount() > 0)
        FollowBypassParam(hostParams->GetAt(0), false);
}

const IAudioProcessor::Params& CAudioPluginCoreWrapper::CAudioProcessor::GetParams() const
{
    return hostParams ? *hostParams : static_cast<const Params&>(noParams);
}

IAudioProcessor::Params& CAudioPluginCoreWrapper::CAudioProcessor::GetParams()
{
    return hostParams ? *hostParams : static_cast<Params&>(noParams);
}

void CAudioPluginCoreWrapper::CAudioProcessor::SetParamValue(int index, double value)
{
    if (!hostParams || index < 0 || index >= hostParams->GetCount())
        return;
    if (auto* param = hostParams->GetAt(index))
        param->SetValue(value);
}

} // namespace Velmo::Audio::Plugin
