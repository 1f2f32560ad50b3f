#include "Velmo/AppEngine/ModelFactory/FactoryModelConnect.h"

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"

namespace Velmo::AppEngine
{

Runtime::IDynamicObject* CFactoryModelConnect::GetObject(const char* id)
{
    if (preParse)
    {
        if (id != nullptr && factory.GetObjectFilter() != nullptr)
            factory.GetObjectFilter()->Expose(id);
        return nullptr;
    }
    IAppObjectsDictionary* objects = factory.GetObjectsDictionary();
    return objects != nullptr && id != nullptr ? objects->Find(id) : nullptr;
}

System::IThreadInvoker* CFactoryModelConnect::GetThreadInvoker()
{
    return factory.GetSkinModel() != nullptr ? factory.GetSkinModel()->GetThreadInvoker() : nullptr;
}

System::ITimerProvider* CFactoryModelConnect::GetTimerProvider()
{
    return factory.GetSkinModel() != nullptr ? factory.GetSkinModel()->GetTimerProvider() : nullptr;
}

} // namespace Velmo::AppEngine
