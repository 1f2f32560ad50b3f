#pragma once

#include "Velmo/Containers/ConstVector.h"

namespace Velmo::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velmo::Audio::Plugin
{

class IAudioPluginDataPath;
class IAudioPluginDefaultSettings;

// Settings shared by every plug-in instance of a module (or of a package) in the process:
// its global default settings and its data paths. They outlive every instance; the plug-in
// internals use them and never own them.
class IStaticSettings
{
public:
    using ParamInfos = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;

    // First-use initialisation: hands the plug-in's input and output parameter descriptors
    // to the default settings and loads them. Only the first call does anything.
    virtual void InitDefaultSettings(const ParamInfos& params, const ParamInfos& outputParams) = 0;
    virtual IAudioPluginDefaultSettings* GetDefaultSettings() = 0;
    virtual const IAudioPluginDataPath* GetDataPath() const = 0;
    virtual ~IStaticSettings() = default;
};

} // namespace Velmo::Audio::Plugin
