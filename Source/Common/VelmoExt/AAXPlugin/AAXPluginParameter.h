#pragma once

// One host parameter made for a framework input or output parameter. Its type and step
// count follow the framework parameter's type; its names are guarded by a lock because the
// message-loop thread renames it while the host reads names on any thread. A host value
// reaches the framework through the adapter (UpdateNormalizedValue). Not copyable.

#include <mutex>
#include <string>

#include "Platform/AAX/AAXParameter.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"

namespace Velmo::Audio::Plugin
{
class IMIDICCSetting;
}

namespace VelmoExt::AAXPlugin
{

class CAAXPluginParameter;

// The framework side a host parameter is made from and reports to: the parameter adapter.
class IAAXParameterOwner
{
public:
    // The framework parameter behind the host parameter: name, range, default and taper.
    virtual const Velmo::DataModel::Objects::CMTCaptureParam& GetFrameworkParameter() const = 0;
    virtual const char* GetIdentifier() const = 0;
    virtual void LinkParameter(CAAXPluginParameter* parameter) = 0;
    // Host to framework: a value the host set, normalised.
    virtual void OnHostValue(double normalized) = 0;

protected:
    ~IAAXParameterOwner() = default;
};

class CAAXPluginParameter : public AAX_CParameter<double>
{
public:
    // `prefix`: empty for inputs, "OUT:" for outputs. Links the adapter to this parameter.
    CAAXPluginParameter(IAAXParameterOwner& adapter, const Velmo::Audio::Plugin::IMIDICCSetting* setting,
                        const char* prefix);

    std::string Name() const override;
    std::string ShortenedName(int32_t maxChars) const override;
    // The host set the value: stored, then announced to the framework.
    void UpdateNormalizedValue(double normalized) override;
    // As UpdateNormalizedValue without telling the host (output parameters).
    virtual void UpdateNormalizedValueQuietly(double normalized);
    // Renames to prefix + name with 16-, 8- and 4-character short names; an unchanged
    // name changes nothing.
    void SetNames(const char* name, const char* prefix);
    // Value and default, without telling the host.
    void InitValueAndDefault(double value);

    // Step count of a framework parameter type and range.
    static int32_t StepsForType(int type, double min, double max);

private:
    IAAXParameterOwner& adapter;
    mutable std::mutex nameLock;
    bool hasShortNames = false;
};

} // namespace VelmoExt::AAXPlugin
