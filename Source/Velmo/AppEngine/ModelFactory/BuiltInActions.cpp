#include "Velmo/AppEngine/ModelFactory/BuiltInActions.h"

#include <string>

#include "Velmo/AppEngine/Actions/LoadURLAction.h"
#include "Velmo/AppEngine/Actions/PCAnalyzeAction.h"
#include "Velmo/AppEngine/Actions/PCMapActions.h"
#include "Velmo/AppEngine/Actions/SequenceAction.h"
#include "Velmo/AppEngine/ModelFactory/CustomActions.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/Core/MessageLog.h"

namespace Velmo::AppEngine
{

namespace
{

// The factory of a model action type whose action this build does not have yet: the type is
// known (so a host may replace it and a skin gets a clear error), but it creates nothing.
class CUnavailableModelActionFactory : public CBaseCustomActionFactory
{
public:
    explicit CUnavailableModelActionFactory(const char* typeName) : typeName(typeName) {}

    ICustomActionFactory* Clone() const override { return new CUnavailableModelActionFactory(typeName.c_str()); }

    ICustomAction* CreateAction(const Containers::IConstNamedAttributes&) override
    {
        if (Core::IMessageLog* log = GetMessageLog())
            log->LogMessage(0, ("Cannot create action of type " + typeName + ": not available in this build.").c_str(),
                            0);
        return nullptr;
    }

private:
    std::string typeName;
};

} // namespace

void RegisterModelActionFactories(CSkinModelFactory& factory)
{
    factory.RegisterBuiltInActionFactory("PCAnalyze", new ModelActions::CPCAnalyzeActionFactory(), true);
    factory.RegisterBuiltInActionFactory("PCSynthesize", new ModelActions::CPCSynthesizeActionFactory(), true);
    factory.RegisterBuiltInActionFactory("PCProject", new ModelActions::CPCProjectActionFactory(), true);
    for (const char* type : {"ScanDirectory"})
        factory.RegisterBuiltInActionFactory(type, new CUnavailableModelActionFactory(type), true);
    factory.RegisterBuiltInActionFactory("Sequence", new ModelActions::CSequenceActionFactory(), true);
    factory.RegisterBuiltInActionFactory("LoadURL", new ModelActions::CLoadURLActionFactory(), true);
}

} // namespace Velmo::AppEngine
