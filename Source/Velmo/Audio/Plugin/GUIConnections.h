/*
 * Gathers the links into one plug-in instance behind a read-only interface and a plain record that
 * implements it. Code that fills the record writes its public fields directly, apart from the
 * format name, which goes through SetPluginFormat so that it stays inside its fixed array. Readers
 * go through the interface's getters, which hand back the stored link without checking, locking or
 * creating anything. Copying a record copies the links and not the objects behind them, so a copy
 * is valid only as long as those objects live.
 */
#pragma once

// The record of links into one plug-in instance that the plug-in GUI, the plug-in model and
// the skin objects connect to. The internals fill it (the format name and the package
// descriptor at construction, the rest when the host adapter connects them); readers copy
// what they need. Every pointer is a non-owned link, null where the instance has no such
// object. Reading is safe from any thread once the record is filled; filling it is not.

#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"

namespace Velmo::Core
{
// Forward declarations are enough here and below, since these types are used only through
// pointers, references and template arguments. The configuration block is held by value and
// therefore needs its full header.
class ICommand;
}

namespace Velmo::Math
{
class IFunction;
class IBinaryFunction;
} // namespace Velmo::Math

namespace Velmo::Serialization
{
class ISerializable;
class IHistoryManager;
} // namespace Velmo::Serialization

namespace Velmo::DataModel
{
class IObjectInfo;
namespace Objects
{
class IConstParamInfo;
class IConstStringInfo;
class IConstCurveInfo;
class IConstSurfaceInfo;
class IConstCustomPropertyInfo;
// Appears only as a reference type inside the custom property aliases, so the incomplete type is
// sufficient here; code that reads a property value needs the full definition.
class IDynamicPropertyValue;
class ICustomPropertyInitFactory;
} // namespace Objects
} // namespace Velmo::DataModel

namespace Velmo::Audio::DSP
{
class IConstFilterProductInfo;
class IProcessInfo;
} // namespace Velmo::Audio::DSP

namespace Velmo::Audio::Plugin
{

class IPackageInfo;
class IAudioPluginModel;
class IMIDIController;
class IAudioPluginDefaultSettings;
class IPresetsManager;
class IAudioPluginDataPath;
class IAudioEngineControl;
class ICustomPropertyFactory;
class IConnectNotify;
class ICpuMeter;

// The reading side of the record. Its getters are const and there are no setters, so code holding
// only this interface cannot replace a link, though it can still change the object behind a
// non-const one.
class IPluginGUIConnections
{
public:
    using ParamInfo = DataModel::Objects::IConstParamInfo;
    using InputParams = Containers::IVector<DataModel::TICaptureObject<double, ParamInfo>>;
    using OutputParams = Containers::IVector<DataModel::TIConstCaptureObject<double, ParamInfo>>;
    // Non-numeric inputs share one shape: a vector of factories, parameterised by value type and
    // descriptor type. InputStrings, for example, expands to IVector<TICaptureObjectFactory<const
    // char*, IConstStringInfo>>.
    template <class T, class Info>
    using InputObjects = Containers::IVector<DataModel::TICaptureObjectFactory<T, Info>>;
    // The output counterpart differs only in using the const factory, so input and output vectors
    // are distinct types and cannot be passed for one another by mistake.
    template <class T, class Info>
    using OutputObjects = Containers::IVector<DataModel::TIConstCaptureObjectFactory<T, Info>>;
    using InputStrings = InputObjects<const char*, DataModel::Objects::IConstStringInfo>;
    using InputCurves = InputObjects<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
    using InputSurfaces = InputObjects<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
    using InputCustomProperties =
        InputObjects<const DataModel::Objects::IDynamicPropertyValue&, DataModel::Objects::IConstCustomPropertyInfo>;
    using OutputStrings = OutputObjects<const char*, DataModel::Objects::IConstStringInfo>;
    using OutputCurves = OutputObjects<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
    using OutputSurfaces = OutputObjects<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
    using OutputCustomProperties =
        OutputObjects<const DataModel::Objects::IDynamicPropertyValue&, DataModel::Objects::IConstCustomPropertyInfo>;
    using IntValue = Core::TIValue<int>;
    using DoubleValue = Core::TIValue<double>;
    using BoolValue = Core::TIValue<bool>;

    // The product, package and process descriptions are handed out as pointers to const: readers
    // may look at them but not change them through this interface.
    virtual const DSP::IConstFilterProductInfo* GetProductInfo() const = 0;
    virtual const IPackageInfo* GetPackageInfo() const = 0;
    virtual const DSP::IProcessInfo* GetProcessInfo() const = 0;
    // The plug-in format ("AAX", "SelfBuiltin"); "" when none was given.
    virtual const char* GetPluginFormat() const = 0;
    // Null unless the user may choose the I/O configuration.
    virtual IntValue* GetSelectedIOConfigurationValue() const = 0;
    // The counts and the latency are links to value objects, not plain numbers. A reader that
    // keeps the pointer goes back to the same object for each reading, and has to test the pointer
    // for null before the first one.
    virtual IntValue* GetConnectedInputsCountValue() const = 0;
    virtual IntValue* GetConnectedOutputsCountValue() const = 0;
    virtual IntValue* GetInputBussesCountValue() const = 0;
    virtual IntValue* GetOutputBussesCountValue() const = 0;
    virtual IntValue* GetLatencyValue() const = 0;
    // Numeric parameters are listed as capture objects themselves, whereas the strings, curves,
    // surfaces and custom properties that follow are listed as factories. Code that walks the
    // inputs therefore needs a different element type for the parameters.
    virtual InputParams* GetInputParams() const = 0;
    virtual InputStrings* GetInputStrings() const = 0;
    virtual InputCurves* GetInputCurves() const = 0;
    virtual InputSurfaces* GetInputSurfaces() const = 0;
    virtual InputCustomProperties* GetInputCustomProperties() const = 0;
    virtual OutputParams* GetOutputParams() const = 0;
    // Has the same type as the public output parameters but is a separate link. The compiler will
    // not notice if the two are swapped, so take care when filling or reading them.
    virtual OutputParams* GetPrivateOutputParams() const = 0;
    virtual OutputStrings* GetOutputStrings() const = 0;
    virtual OutputCurves* GetOutputCurves() const = 0;
    virtual OutputSurfaces* GetOutputSurfaces() const = 0;
    virtual OutputCustomProperties* GetOutputCustomProperties() const = 0;
    virtual IAudioPluginModel* GetPluginModel() const = 0;
    // The whole plug-in state.
    virtual Serialization::ISerializable* GetSerializable() const = 0;
    virtual Serialization::IHistoryManager* GetHistoryManager() const = 0;
    virtual IMIDIController* GetMIDIController() const = 0;
    // A link of its own beside the controller: either can be null while the other is set, so test
    // the one that is used.
    virtual DataModel::IObjectInfo* GetMIDIControllerInfo() const = 0;
    virtual IAudioPluginDefaultSettings* GetDefaultSettings() const = 0;
    virtual BoolValue* GetMIDIInputDefaultValue() const = 0;
    virtual BoolValue* GetMIDIOutputDefaultValue() const = 0;
    virtual IntValue* GetProgramChangeChannelValue() const = 0;
    virtual BoolValue* GetCycleNextPrevPresetInBankValue() const = 0;
    virtual IPresetsManager* GetPresetsManager() const = 0;
    virtual const IAudioPluginDataPath* GetDataPaths() const = 0;
    // Both this value and the maximum block size are exposed as double values, so a reader that
    // needs a whole number of samples has to convert.
    virtual DoubleValue* GetSampleRateValue() const = 0;
    virtual DoubleValue* GetMaxBlockSizeValue() const = 0;
    // Returned by value, unlike the links around it. There is no null to test for, and the
    // caller's copy does not follow later changes to the record.
    virtual CAudioPluginConfigurationBlock GetConfiguration() const = 0;
    // Run by the GUI from its idle timer on the UI thread.
    virtual Core::ICommand* GetIdleCommand() const = 0;
    virtual DataModel::Objects::ICustomPropertyInitFactory* GetCustomPropertyInitFactory() const = 0;
    // Null unless the DSP core has a DSP state.
    virtual ICustomPropertyFactory* GetDSPStatePropertyFactory() const = 0;
    virtual IAudioEngineControl* GetAudioEngineControl() const = 0;
    virtual IConnectNotify* GetConnectNotify() const = 0;
    // Null unless the instance measures its CPU load.
    virtual ICpuMeter* GetCpuMeter() const = 0;
    // Virtual, so deleting a record through a pointer to this interface runs the destructor of the
    // derived class. The linked objects are not deleted with it.
    virtual ~IPluginGUIConnections() = default;
};

// The record itself: public links, copyable, all null (and an empty format) when built.
class CGUIConnections : public IPluginGUIConnections
{
public:
    // Relies entirely on the member initialisers below; a pointer field added without one would
    // hold an indeterminate value in a new record.
    CGUIConnections() = default;
    // Memberwise copying is right because no link is owned: both records then point at the same
    // objects and neither releases them. The format name is an array inside the record, so its
    // characters are duplicated.
    CGUIConnections(const CGUIConnections& source) = default;
    // Clear depends on this assignment: it assigns a freshly built record over this one, so each
    // field with a null initialiser returns to null without being named there.
    CGUIConnections& operator=(const CGUIConnections& source) = default;

    // Back to the state of a new record.
    void Clear() { *this = CGUIConnections(); }
    // Copies at most 255 characters; null gives "".
    void SetPluginFormat(const char* format);

    // These getters only return their field, so they cost no more than a read. A null result means
    // that the link has not been filled or that the instance has no such object; the record does
    // not distinguish the two.
    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return productInfo; }
    const IPackageInfo* GetPackageInfo() const override { return packageInfo; }
    const DSP::IProcessInfo* GetProcessInfo() const override { return processInfo; }
    // Points into this record's own array, so it is never null, but it stops being valid when the
    // record is destroyed and its text changes with SetPluginFormat, Clear or an assignment. Copy
    // the text to keep it longer.
    const char* GetPluginFormat() const override { return pluginFormat; }
    IntValue* GetSelectedIOConfigurationValue() const override { return selectedIOConfiguration; }
    IntValue* GetConnectedInputsCountValue() const override { return connectedInputsCount; }
    IntValue* GetConnectedOutputsCountValue() const override { return connectedOutputsCount; }
    IntValue* GetInputBussesCountValue() const override { return inputBussesCount; }
    IntValue* GetOutputBussesCountValue() const override { return outputBussesCount; }
    IntValue* GetLatencyValue() const override { return latency; }
    InputParams* GetInputParams() const override { return inputParams; }
    InputStrings* GetInputStrings() const override { return inputStrings; }
    InputCurves* GetInputCurves() const override { return inputCurves; }
    InputSurfaces* GetInputSurfaces() const override { return inputSurfaces; }
    InputCustomProperties* GetInputCustomProperties() const override { return inputCustomProperties; }
    OutputParams* GetOutputParams() const override { return outputParams; }
    OutputParams* GetPrivateOutputParams() const override { return privateOutputParams; }
    OutputStrings* GetOutputStrings() const override { return outputStrings; }
    OutputCurves* GetOutputCurves() const override { return outputCurves; }
    OutputSurfaces* GetOutputSurfaces() const override { return outputSurfaces; }
    OutputCustomProperties* GetOutputCustomProperties() const override { return outputCustomProperties; }
    IAudioPluginModel* GetPluginModel() const override { return pluginModel; }
    Serialization::ISerializable* GetSerializable() const override { return serializable; }
    Serialization::IHistoryManager* GetHistoryManager() const override { return historyManager; }
    IMIDIController* GetMIDIController() const override { return midiController; }
    DataModel::IObjectInfo* GetMIDIControllerInfo() const override { return midiControllerInfo; }
    IAudioPluginDefaultSettings* GetDefaultSettings() const override { return defaultSettings; }
    BoolValue* GetMIDIInputDefaultValue() const override { return midiInputDefault; }
    BoolValue* GetMIDIOutputDefaultValue() const override { return midiOutputDefault; }
    IntValue* GetProgramChangeChannelValue() const override { return programChangeChannel; }
    BoolValue* GetCycleNextPrevPresetInBankValue() const override { return cycleNextPrevPresetInBank; }
    IPresetsManager* GetPresetsManager() const override { return presetsManager; }
    const IAudioPluginDataPath* GetDataPaths() const override { return dataPaths; }
    DoubleValue* GetSampleRateValue() const override { return sampleRate; }
    DoubleValue* GetMaxBlockSizeValue() const override { return maxBlockSize; }
    // Copies the whole block on each call; a caller that needs several of its fields should keep
    // one result.
    CAudioPluginConfigurationBlock GetConfiguration() const override { return configuration; }
    Core::ICommand* GetIdleCommand() const override { return idleCommand; }
    DataModel::Objects::ICustomPropertyInitFactory* GetCustomPropertyInitFactory() const override
    {
        return customPropertyInitFactory;
    }
    ICustomPropertyFactory* GetDSPStatePropertyFactory() const override { return dspStatePropertyFactory; }
    IAudioEngineControl* GetAudioEngineControl() const override { return audioEngineControl; }
    IConnectNotify* GetConnectNotify() const override { return connectNotify; }
    ICpuMeter* GetCpuMeter() const override { return cpuMeter; }

    // Public so that the filling code can assign links directly. Nothing is notified when a field
    // changes, so a reader that copied a link earlier keeps the old one.
    const DSP::IConstFilterProductInfo* productInfo = nullptr;
    const IPackageInfo* packageInfo = nullptr;
    const DSP::IProcessInfo* processInfo = nullptr;
    // Starts zero-filled, and SetPluginFormat clears it again before copying at most 255
    // characters, so the last byte stays zero. A name of 300 characters keeps its first 255 and is
    // still terminated.
    char pluginFormat[256] = {};
    IntValue* selectedIOConfiguration = nullptr;
    IntValue* connectedInputsCount = nullptr;
    IntValue* connectedOutputsCount = nullptr;
    IntValue* inputBussesCount = nullptr;
    IntValue* outputBussesCount = nullptr;
    IntValue* latency = nullptr;
    InputParams* inputParams = nullptr;
    InputStrings* inputStrings = nullptr;
    InputCurves* inputCurves = nullptr;
    InputSurfaces* inputSurfaces = nullptr;
    InputCustomProperties* inputCustomProperties = nullptr;
    OutputParams* outputParams = nullptr;
    OutputParams* privateOutputParams = nullptr;
    OutputStrings* outputStrings = nullptr;
    OutputCurves* outputCurves = nullptr;
    OutputSurfaces* outputSurfaces = nullptr;
    OutputCustomProperties* outputCustomProperties = nullptr;
    IAudioPluginModel* pluginModel = nullptr;
    Serialization::ISerializable* serializable = nullptr;
    Serialization::IHistoryManager* historyManager = nullptr;
    IMIDIController* midiController = nullptr;
    DataModel::IObjectInfo* midiControllerInfo = nullptr;
    IAudioPluginDefaultSettings* defaultSettings = nullptr;
    BoolValue* midiInputDefault = nullptr;
    BoolValue* midiOutputDefault = nullptr;
    IntValue* programChangeChannel = nullptr;
    BoolValue* cycleNextPrevPresetInBank = nullptr;
    IPresetsManager* presetsManager = nullptr;
    const IAudioPluginDataPath* dataPaths = nullptr;
    DoubleValue* sampleRate = nullptr;
    DoubleValue* maxBlockSize = nullptr;
    // Has no initialiser here, so its starting state is whatever the block's own default
    // construction gives; Clear brings back that same state.
    CAudioPluginConfigurationBlock configuration;
    Core::ICommand* idleCommand = nullptr;
    DataModel::Objects::ICustomPropertyInitFactory* customPropertyInitFactory = nullptr;
    ICustomPropertyFactory* dspStatePropertyFactory = nullptr;
    IAudioEngineControl* audioEngineControl = nullptr;
    IConnectNotify* connectNotify = nullptr;
    // A new link needs three matching parts: a pure virtual getter in the interface, its override
    // in the record, and a field with a null initialiser. Copying and Clear then cover it without
    // further changes.
    ICpuMeter* cpuMeter = nullptr;
};

} // namespace Velmo::Audio::Plugin
