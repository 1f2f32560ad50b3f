/*
 * Reads one model file into a model supplied by the caller, using a parser and a factory that live
 * only for the call.
 */
#include "Velmo/AppEngine/ModelFactory/ModelFileLoading.h"

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/ModelFileLoader.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"

namespace Velmo::AppEngine
{

bool LoadModelFileWithFactory(const char* path, ISkinModel& model, Core::IMessageLog* log,
                              void (*callback)(CSkinModelFactory* factory, const char* path))
{
    if (path == nullptr)
        return false;
    CSkinParser parser(log);
    // Declared after the parser it points to, so it is destroyed first.
    CSkinModelFactory factory(log, &parser, &model, nullptr);
    if (callback != nullptr)
        callback(&factory, path);
    return factory.ParseModel(path, true);
}

} // namespace Velmo::AppEngine
