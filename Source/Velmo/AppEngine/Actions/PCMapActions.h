#pragma once

// "PCProject" and "PCSynthesize": the two actions that use the principal-component map a
// custom property holds (made by PCAnalyze). Both run within Execute on the thread that
// triggers them.

#include <string>
#include <vector>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngine::ModelActions
{

class CPCADataPropertyValue;

struct SPCMapActionConfig
{
    std::string propertyId, xParamId, yParamId, paramIds, closestItemParamId;
    bool ignoreLockedParams = false;
};

// Writes the map position of the params' current values into the x and y params.
class CPCProjectAction : public CBaseCustomAction
{
public:
    explicit CPCProjectAction(SPCMapActionConfig config) : config(std::move(config)) {}
    // True when the property, x and y were found.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

private:
    SPCMapActionConfig config;
    DataModel::IConstCaptureCustomProperty* property = nullptr;
    DataModel::ICaptureParam* x = nullptr;
    DataModel::ICaptureParam* y = nullptr;
    std::vector<DataModel::IConstCaptureParam*> params;
};

// Sets the params to the values the map gives at the position of x and y, and reports the
// nearest item; a gesture on x or y is one gesture on every param.
class CPCSynthesizeAction : public CBaseCustomAction
{
public:
    explicit CPCSynthesizeAction(SPCMapActionConfig config) : config(std::move(config)) {}
    ~CPCSynthesizeAction() override { Disconnect(); }
    CPCSynthesizeAction(const CPCSynthesizeAction&) = delete;
    CPCSynthesizeAction& operator=(const CPCSynthesizeAction&) = delete;

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

    void BeginCaptureAll();
    void EndCaptureAll();

private:
    SPCMapActionConfig config;
    Core::TCommand<CPCSynthesizeAction> beginAll{this, &CPCSynthesizeAction::BeginCaptureAll};
    Core::TCommand<CPCSynthesizeAction> endAll{this, &CPCSynthesizeAction::EndCaptureAll};
    int captureDepth = 0;
    DataModel::IConstCaptureCustomProperty* property = nullptr;
    DataModel::IConstCaptureParam* x = nullptr;
    DataModel::IConstCaptureParam* y = nullptr;
    std::vector<DataModel::ICaptureParam*> params;
    DataModel::ICaptureParam* closest = nullptr;
};

class CPCProjectActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CPCProjectActionFactory(); }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CPCSynthesizeActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CPCSynthesizeActionFactory(); }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velmo::AppEngine::ModelActions
