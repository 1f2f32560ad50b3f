#pragma once

// The small interfaces through which the plug-in GUI reaches one plug-in instance: its
// DSP-state property factory, its connected flag and its CPU-load meter.

#include "Velmo/DataModel/CaptureObjectInterfaces.h"

namespace Velmo::DataModel::Objects
{
class IDynamicPropertyValue;
class IConstCustomPropertyInfo;
} // namespace Velmo::DataModel::Objects

namespace Velmo::Audio::Plugin
{

// Makes the custom property that edits the DSP core's state.
class ICustomPropertyFactory
{
public:
    using CustomProperty = DataModel::TICaptureObject<const DataModel::Objects::IDynamicPropertyValue&,
                                                      DataModel::Objects::IConstCustomPropertyInfo>;
    // A new custom property owned by the caller.
    virtual CustomProperty* CreateCustomProperty() = 0;
    virtual ~ICustomPropertyFactory() = default;
};

// Told whether a GUI is connected to the instance.
class IConnectNotify
{
public:
    virtual void SetConnected(bool connected) = 0;
    virtual ~IConnectNotify() = default;
};

// Load of the audio processing: 1.0 when a block takes as long as its own duration. Read
// from any thread without locking; written by the thread that ends blocks.
class ICpuMeter
{
public:
    virtual double GetLoad() const = 0;
    virtual double GetMaxLoad() const = 0;
    virtual ~ICpuMeter() = default;
};

} // namespace Velmo::Audio::Plugin
