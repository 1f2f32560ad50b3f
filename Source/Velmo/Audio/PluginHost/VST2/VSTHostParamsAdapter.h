#pragma once

// The parameters of a hosted VST 2 effect as model params: one CVSTHostParamAdapter per
// parameter index, with its descriptor and value-to-text converter (CVSTParamInfoAdapter),
// collected in CVSTHostParamsAdapter. Host-side changes are reported through the host
// callback, so that they travel the same road as changes made in the plug-in's editor.
//
// Threads: values are read and written on the thread that uses the model; events run
// synchronously on the thread that caused them (the audio thread for automation sent from
// the plug-in's processing). No lock. Not copyable.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Platform/VST2/VST2Interface.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/LinearPositionMapper.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Audio::VSTHost
{

using Platform::VST2::AEffect;
using Platform::VST2::audioMasterCallback;
using HostParam = DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>;

class CVSTHostParamAdapter : public virtual HostParam
{
public:
    // Descriptor and value-to-text converter of one parameter.
    class CVSTParamInfoAdapter : public virtual DataModel::Objects::IConstParamInfo,
                                 public virtual DataModel::Objects::IParamValueToText
    {
    public:
        explicit CVSTParamInfoAdapter(const CVSTHostParamAdapter& param);

        // IConstObjectInfo
        const char* GetName() const override { return name.c_str(); }
        const char* GetComment() const override { return ""; }
        const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override { return nullptr; }
        Core::IEventProvider& GetInfoChangedEvent() const override { return infoChanged; }
        // IConstParamInfo: continuous 0..1, default 0.
        int GetType() const override { return 2; }
        const char* GetUnit() const override { return unit.c_str(); }
        DataModel::Objects::IParamValueToText* GetValueToText() const override
        {
            return const_cast<CVSTParamInfoAdapter*>(this);
        }
        DataModel::Objects::IParamPositionMapper* GetPositionMapper() const override
        {
            return const_cast<DataModel::Objects::CLinearPositionMapper*>(&mapper);
        }
        double GetMin() const override { return 0.0; }
        double GetDefault() const override { return 0.0; }
        double GetMax() const override { return 1.0; }
        // IParamValueToText
        void ValueToText(double value, char** text) const override;
        bool TextToValue(const char* text, double* value) const override;
        IParamValueToText* Clone() const override;

        // Reads name and unit again; asks the plug-in whether it formats values itself.
        void Refresh();
        bool GetCockosExtensions() const { return cockos; }
        void SetCockosExtensions(bool value) { cockos = value; }
        bool IsPercentMode() const { return percentMode; }

    private:
        const CVSTHostParamAdapter& param;
        std::string name;
        std::string unit = "%";
        mutable Core::CEventProvider infoChanged;
        DataModel::Objects::CLinearPositionMapper mapper{2, 0.0, 1.0};
        bool cockos = false;
        bool percentMode = true;
    };

    CVSTHostParamAdapter(AEffect* effect, int index, audioMasterCallback host);
    CVSTHostParamAdapter(const CVSTHostParamAdapter&) = delete;
    CVSTHostParamAdapter& operator=(const CVSTHostParamAdapter&) = delete;

    double GetValue() const override;
    // Sends the value to the plug-in and reports it through the host callback, unless the
    // plug-in already holds it (compared as float).
    void SetValue(double value) override;
    Core::IEventProvider& GetValueChangedEvent() override { return valueChanged; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBegin; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEnd; }
    bool IsCapturing() const override { return captured.load(); }
    void BeginCapture() override;
    void EndCapture() override;
    const DataModel::Objects::IConstParamInfo& GetInfo() const override { return info; }
    DataModel::Objects::IConstParamInfo& GetInfo() override { return info; }
    // The plug-in's display with its label, else the value as a percentage.
    char* GetValueAsText() const override;
    void SetValueFromText(const char* text) override { SetValueFromTextChecked(text); }
    // False when neither the plug-in nor the number parser understood the text.
    bool SetValueFromTextChecked(const char* text);

    // Reports from the host callback: the plug-in changed the value, began or ended a gesture.
    // They come on whatever thread the plug-in calls from: the three events are thread-safe
    // providers, as the VST 3 parameters' are.
    void NotifyValueChanged() { valueChanged.Notify(); }
    void NotifyBeginEdit();
    void NotifyEndEdit();

    void SetCockosExtensions(bool value);
    AEffect* GetEffect() const { return effect; }
    const CVSTParamInfoAdapter& GetParamInfo() const { return info; }

private:
    AEffect* effect;
    int index;
    audioMasterCallback host;
    std::atomic<bool> captured{false};
    System::CMTEventProvider valueChanged;
    System::CMTEventProvider captureBegin;
    System::CMTEventProvider captureEnd;
    std::string label;
    CVSTParamInfoAdapter info;
};

class CVSTHostParamsAdapter : public virtual Containers::IVector<HostParam>
{
public:
    // One adapter per parameter of the effect (numParams, fixed from now on).
    CVSTHostParamsAdapter(AEffect* effect, audioMasterCallback host);

    int GetCount() const override { return int(params.size()); }
    const HostParam* GetAt(int index) const override { return Find(index); }
    HostParam* GetAt(int index) override { return Find(index); }
    // The adapter of `index`, or null when out of range.
    CVSTHostParamAdapter* Find(int index) const;
    void SetCockosExtensions(bool value);

private:
    std::vector<std::unique_ptr<CVSTHostParamAdapter>> params;
};

} // namespace Velmo::Audio::VSTHost
