/*
 * Answers what custom actions and widgets ask while a model is built by passing each request on to
 * the factory's current skin model, parser, dictionary or filter, with null where that part is not
 * set.
 */
#include "Velmo/AppEngine/ModelFactory/FactoryModelConnect.h"

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"

namespace Velmo::AppEngine
{

Runtime::IDynamicObject* CLinkAppModel::GetObject(const char* id)
{
    IAppObjectsDictionary* objects = factory.GetObjectsDictionary();
    return objects != nullptr && id != nullptr ? objects->Find(id) : nullptr;
}

Runtime::IDynamicObject* CPreProAppModel::GetObject(const char* id)
{
    // The id is recorded through the filter; the null result below is the normal answer in this
    // pass, so callers must cope with it.
    if (id != nullptr && factory.GetObjectFilter() != nullptr)
        factory.GetObjectFilter()->Expose(id);
    return nullptr;
}

System::IThreadInvoker* CFactoryModelConnect::GetThreadInvoker()
{
    return factory.GetSkinModel() != nullptr ? factory.GetSkinModel()->GetThreadInvoker() : nullptr;
}

System::ITimerProvider* CFactoryModelConnect::GetTimerProvider()
{
    return factory.GetSkinModel() != nullptr ? factory.GetSkinModel()->GetTimerProvider() : nullptr;
}

const char* CFactoryModelConnect::GetSkinPath()
{
    return factory.GetParser() != nullptr ? factory.GetParser()->GetSkinPath() : nullptr;
}

} // namespace Velmo::AppEngine
