// TIMER: a periodic event published as id.elapsed, with id.enabled and id.refresh_time_ms.

#include <string>

#include "Velmo/AppEngine/ModelFactory/AppEngineTimer.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"

namespace Velmo::AppEngine
{

bool CSkinModelFactory::StartTimer(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        LogError("Cannot create timer, id field is empty.");
        return false;
    }
    if (skinModel == nullptr)
    {
        LogError("Cannot create timer " + std::string(id) + ": no model to hold it.");
        return false;
    }
    auto* timer = new CAppEngineTimer(skinModel->GetTimerProvider());
    skinModel->KeepObject(timer);
    bool result = ProcessEnabledAttribute(*timer, attributes, nullptr);
    result = ProcessRefreshTimeAttribute(*timer, attributes, nullptr) && result;
    // A refused event (the dictionary reports a taken id) fails the element.
    const std::string elapsed = std::string(id) + ".elapsed";
    if (!skinModel->AddEvent(elapsed.c_str(), &timer->GetTickEvent(), objectFilter, 0))
        return false;
    return result;
}

} // namespace Velmo::AppEngine
