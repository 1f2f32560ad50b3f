#include "Velmo/AppEngine/ModelFactory/BuiltInActions.h"

#include "Velmo/AppEngine/Scripting/AppScriptEngineImpl.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"

namespace Velmo::AppEngine
{

void RegisterScriptEngineFactory(ISkinModel* model)
{
    if (model == nullptr)
        return;
    IAppScriptEngineFactory* previous =
        model->SetScriptEngineFactory(&AppEngineAngelScript::CASAppScriptEngineFactory::Instance());
    if (previous != nullptr)
        model->SetScriptEngineFactory(previous);
}

} // namespace Velmo::AppEngine
