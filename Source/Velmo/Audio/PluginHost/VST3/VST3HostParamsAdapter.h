#pragma once

// The parameters of a hosted VST 3 plug-in as model params: one CVST3HostParamAdapter per
// controller parameter, collected in CVST3HostParamsAdapter, which exposes the parameters
// from the first to the last automatable one. The param value is the plug-in's plain value;
// the controller converts. The collection also keeps every parameter's current normalized
// value, which the audio processor sends to the plug-in's processor at its next block.
//
// Threads: the controller's values are changed (setParamNormalized) only on the update
// thread of the processor; a SetValue elsewhere stores the value, marks it pending and asks
// the processor for an update. The value array is read by the audio thread without a lock
// (atomic doubles); the pending, edit-depth and captured flags are atomics because the
// plug-in, the GUI and the processor's threads reach the same entry. Not copyable.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/VST3/RefCounted.h"
#include "Velmo/Audio/PluginHost/VST3/ThreadUpdateNotifier.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Audio::VST3Host
{

using HostParam = DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>;
using Steinberg::Vst::IEditController;
using Steinberg::Vst::ParamID;

class CVST3HostParamAdapter : public virtual HostParam
{
public:
    class CVST3PositionMapper : public DataModel::Objects::IParamPositionMapper
    {
    public:
        explicit CVST3PositionMapper(const CVST3HostParamAdapter& param) : param(param) {}
        double ValueToPosition(double plain) const override;
        double PositionToValue(double position) const override;
        IParamPositionMapper* Clone() const override { return new CVST3PositionMapper(param); }

    private:
        const CVST3HostParamAdapter& param;
    };

    class CVST3ParamInfoAdapter : public virtual DataModel::Objects::IConstParamInfo,
                                  public virtual DataModel::Objects::IParamValueToText
    {
    public:
        explicit CVST3ParamInfoAdapter(const CVST3HostParamAdapter& param) : param(param), mapper(param) {}

        const char* GetName() const override { return param.title.c_str(); }
        const char* GetComment() const override { return param.title.c_str(); }
        const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override { return nullptr; }
        Core::IEventProvider& GetInfoChangedEvent() const override { return infoChanged; }
        // Step count 1: 0 (switch); 2 or more: 1 (stepped); else 2 (continuous).
        int GetType() const override;
        const char* GetUnit() const override { return param.units.c_str(); }
        DataModel::Objects::IParamValueToText* GetValueToText() const override
        {
            return const_cast<CVST3ParamInfoAdapter*>(this);
        }
        DataModel::Objects::IParamPositionMapper* GetPositionMapper() const override
        {
            return const_cast<CVST3PositionMapper*>(&mapper);
        }
        double GetMin() const override;
        double GetDefault() const override;
        double GetMax() const override;
        // The controller's text, else the plain value ("%.2f" continuous, "%.0f" stepped).
        void ValueToText(double plain, char** text) const override;
        bool TextToValue(const char* text, double* plain) const override;
        IParamValueToText* Clone() const override { return new CVST3ParamInfoAdapter(param); }

    private:
        const CVST3HostParamAdapter& param;
        CVST3PositionMapper mapper;
        mutable Core::CEventProvider infoChanged;
    };

    // Reads its own copy of the parameter info from the controller (none: empty info).
    CVST3HostParamAdapter(IEditController* controller, int index, std::atomic<double>* valueSlot);
    CVST3HostParamAdapter(const CVST3HostParamAdapter&) = delete;
    CVST3HostParamAdapter& operator=(const CVST3HostParamAdapter&) = delete;

    // normalizedParamToPlain(getParamNormalized), asked of the controller at each call.
    double GetValue() const override;
    void SetValue(double plain) override;
    Core::IEventProvider& GetValueChangedEvent() override { return valueChanged; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBegin; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEnd; }
    bool IsCapturing() const override { return captured.load() == 1; }
    void BeginCapture() override;
    void EndCapture() override;
    const DataModel::Objects::IConstParamInfo& GetInfo() const override { return info; }
    DataModel::Objects::IConstParamInfo& GetInfo() override { return info; }
    char* GetValueAsText() const override;
    void SetValueFromText(const char* text) override;

    // The processor's setter: stores and forwards the value without comparing or notifying.
    void SetNormalized(double plain);
    // A value the plug-in's processor reported: off the update thread it is stored, and the
    // controller and the listeners learn it on the update thread (nothing here blocks).
    void SetFromProcessor(double normalized);
    void SetNotifier(Plugin::IThreadUpdateNotifier* value) { notifier = value; }
    // Gives a pending value to the controller and notifies a pending change; on the update
    // thread only.
    void ApplyPending();
    // The plug-in changed the value itself: notify unless this entry is giving it a value.
    void NotifyPluginEdit();
    // Forgets the controller, the value slot and the notifier.
    void Release();

    ParamID GetId() const { return id; }
    int GetStepCount() const { return stepCount; }
    bool IsPending() const { return pending.load() != 0; }

private:
    void Forward(double normalized);

    int index;
    IEditController* controller;
    std::atomic<double>* valueSlot;
    Plugin::IThreadUpdateNotifier* notifier = nullptr;
    ParamID id = 0;
    std::string title;
    std::string units;
    int stepCount = 0;
    double defaultNormalized = 0.0;
    std::atomic<int> pending{0};
    std::atomic<int> editDepth{0};
    std::atomic<int> captured{0};
    std::atomic<int> notifyPending{0};
    // Thread-safe: the plug-in, the GUI and the update thread notify.
    System::CMTEventProvider valueChanged;
    System::CMTEventProvider captureBegin;
    System::CMTEventProvider captureEnd;
    CVST3ParamInfoAdapter info;
};

class CVST3HostParamsAdapter : public virtual Containers::IVector<HostParam>
{
public:
    // Builds from the controller's list as it is now; without controller it is empty.
    explicit CVST3HostParamsAdapter(IEditController* controller);
    CVST3HostParamsAdapter(const CVST3HostParamsAdapter&) = delete;
    CVST3HostParamsAdapter& operator=(const CVST3HostParamsAdapter&) = delete;
    ~CVST3HostParamsAdapter() override;

    // The exposed count: up to and including the last automatable parameter.
    int GetCount() const override { return exposed; }
    const HostParam* GetAt(int index) const override { return Find(index); }
    HostParam* GetAt(int index) override { return Find(index); }
    // Any entry by controller index (exposed or not), or null.
    CVST3HostParamAdapter* Find(int index) const;
    int GetTotalCount() const { return int(entries.size()); }

    void SetNotifier(Plugin::IThreadUpdateNotifier* notifier);
    int IndexOfAutomatable(ParamID id) const;
    int IndexOf(ParamID id) const;
    // The id at a controller index; -1 (as unsigned) for a parameter whose info failed.
    ParamID GetId(int index) const { return ids[size_t(index)]; }
    // The current normalized value at a controller index (any thread).
    double GetNormalized(int index) const { return values[size_t(index)].load(std::memory_order_relaxed); }
    // The plug-in's own edit through the component handler.
    void OnPerformEdit(ParamID id, double normalized);
    // Gives the pending values to the controller; on the update thread only.
    void ApplyPending();
    // Every entry forgets the controller; the controller reference is released.
    void Release();

private:
    Platform::VST3::TPtr<IEditController> controller;
    std::unique_ptr<std::atomic<double>[]> values;
    std::vector<ParamID> ids;
    std::map<ParamID, int> all;
    std::map<ParamID, int> automatable;
    int exposed = 0;
    std::vector<std::unique_ptr<CVST3HostParamAdapter>> entries;
};

} // namespace Velmo::Audio::VST3Host
