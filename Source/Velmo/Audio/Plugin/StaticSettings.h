#pragma once

#include "Velmo/Containers/ConstVector.h"

namespace Velmo::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velmo::Audio::Plugin
{

class IAudioPluginDataPath;

// Settings shared by every plug-in instance of a package in the process: its data paths and
// its global default settings. The plug-in internals use them and never own them.
class IStaticSettings
{
public:
    using ParamInfos = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;

    // First-use initialisation of the default settings with the plug-in's input and output
    // parameter descriptors; only the first call does anything.
    virtual void InitDefaultSettings(const ParamInfos& params, const ParamInfos& outputParams) = 0;
    virtual const IAudioPluginDataPath* GetDataPath() const = 0;
    virtual ~IStaticSettings() = default;
};

} // namespace Velmo::Audio::Plugin
