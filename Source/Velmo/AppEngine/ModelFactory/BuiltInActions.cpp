/*
 * Installs the shared AngelScript engine factory in a skin model by address, so the model must not
 * delete it.
 */
#include "Velmo/AppEngine/ModelFactory/BuiltInActions.h"

#include "Velmo/AppEngine/Scripting/AppScriptEngineImpl.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"

namespace Velmo::AppEngine
{

void RegisterScriptEngineFactory(ISkinModel* model)
{
    if (model != nullptr)
        model->SetScriptEngineFactory(&AppEngineAngelScript::CASAppScriptEngineFactory::Instance());
}

} // namespace Velmo::AppEngine
