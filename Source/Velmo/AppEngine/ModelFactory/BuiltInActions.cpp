#include "Velmo/AppEngine/ModelFactory/BuiltInActions.h"

#include "Velmo/AppEngine/Actions/LoadURLAction.h"
#include "Velmo/AppEngine/Actions/PCAnalyzeAction.h"
#include "Velmo/AppEngine/Actions/PCMapActions.h"
#include "Velmo/AppEngine/Actions/ScanDirectoryAction.h"
#include "Velmo/AppEngine/Actions/SequenceAction.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngineImpl.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"

namespace Velmo::AppEngine
{

void RegisterModelActionFactories(CSkinModelFactory& factory)
{
    factory.RegisterBuiltInActionFactory("PCAnalyze", new ModelActions::CPCAnalyzeActionFactory(), true);
    factory.RegisterBuiltInActionFactory("PCSynthesize", new ModelActions::CPCSynthesizeActionFactory(), true);
    factory.RegisterBuiltInActionFactory("PCProject", new ModelActions::CPCProjectActionFactory(), true);
    factory.RegisterBuiltInActionFactory("ScanDirectory", new ModelActions::CScanDirectoryActionFactory(), true);
    factory.RegisterBuiltInActionFactory("Sequence", new ModelActions::CSequenceActionFactory(), true);
    factory.RegisterBuiltInActionFactory("LoadURL", new ModelActions::CLoadURLActionFactory(), true);
}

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
