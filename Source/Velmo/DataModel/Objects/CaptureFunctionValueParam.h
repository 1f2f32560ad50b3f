#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/WatchedSource.h"

namespace Velmo::DataModel::Objects
{

// A read-only param whose value is a function model object's function at the
// values of `ParamCount` params, evaluated anew at every read (the
// descriptor's default while any source is missing). Its descriptor copies the
// function's output axis. It is captured while any source is; several
// overlapping captures give one begin and one end. A source removed while
// captured (replaced, disconnected or destroyed) no longer counts as captured.
// Sources are not owned; one that announces its destruction is let go as it
// dies. Sources must notify on the reading thread; no locks. Not copyable.
//
// `Derived` supplies two static functions:
//   const IConstParamInfo& OutputAxis(FunctionSource&);
//   double Evaluate(<function value>, const std::array<double, ParamCount>&);
template <class Derived, class FunctionSource, std::size_t ParamCount>
class TCaptureFunctionValueParam : public virtual TIConstCaptureObjectWrapper<double, IConstParamInfo>,
                                   public virtual IDestroyNotifier
{
public:
    using IParamSource = TIConstCaptureObject<double, IConstParamInfo>;

    TCaptureFunctionValueParam(const TCaptureFunctionValueParam&) = delete;
    TCaptureFunctionValueParam& operator=(const TCaptureFunctionValueParam&) = delete;
    ~TCaptureFunctionValueParam() override
    {
        destroyEvent.Notify();
        // Nobody is told of an end of capture by a dying object.
        functionWatch.ForgetCapture();
        for (auto& param : params)
            param.ForgetCapture();
        Disconnect();
    }

    double GetValue() const override
    {
        if (!function)
            return info.GetDefault();
        std::array<double, ParamCount> at{};
        for (std::size_t i = 0; i < ParamCount; ++i)
        {
            IParamSource* param = params[i].Get();
            if (!param)
                return info.GetDefault();
            at[i] = param->GetValue();
        }
        return Derived::Evaluate(function->GetValue(), at);
    }
    const IConstParamInfo& GetInfo() const override { return info; }
    IConstParamInfo& GetInfo() override { return info; }
    char* GetValueAsText() const override { return CCaptureParam::ValueAsText(info, GetValue()); }

    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return capture.IsCapturing(); }
    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

    void Disconnect() override
    {
        ConnectFunction(nullptr);
        for (std::size_t i = 0; i < ParamCount; ++i)
            ConnectParam(i, nullptr);
    }

protected:
    TCaptureFunctionValueParam(FunctionSource* function, const std::array<IParamSource*, ParamCount>& sources)
        : info(2, 0, 0, 0)
    {
        ConnectFunction(function);
        for (std::size_t i = 0; i < ParamCount; ++i)
            ConnectParam(i, sources[i]);
    }

    // Replace a source (null removes it). Nothing is notified, except the end
    // of capture when the removed source was the last one captured.
    void ConnectFunction(FunctionSource* newFunction)
    {
        if (function)
            function->GetInfo().GetInfoChangedEvent().RemoveListener(onFunctionInfoChanged);
        function = newFunction;
        functionWatch.Attach(function);
        if (!function)
            return;
        info.CopyFrom(&Derived::OutputAxis(*function));
        function->GetInfo().GetInfoChangedEvent().AddListener(onFunctionInfoChanged);
    }
    void ConnectParam(std::size_t index, IParamSource* newParam) { params[index].Attach(newParam); }

private:
    using Listener = Core::TCommand<TCaptureFunctionValueParam>;
    using ParamSlots = std::array<TWatchedSource<IParamSource>, ParamCount>;

    template <std::size_t... I>
    ParamSlots MakeParamSlots(std::index_sequence<I...>)
    {
        return {{((void)I, TWatchedSource<IParamSource>(capture, onSourceValueChanged))...}};
    }

    void OnSourceValueChanged() { valueChangedEvent.Notify(); }
    void OnFunctionInfoChanged()
    {
        if (function)
            info.CopyFrom(&Derived::OutputAxis(*function));
    }
    // The function source also carries an info listener to remove.
    void OnFunctionDestroyed() { ConnectFunction(nullptr); }

    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider destroyEvent;
    CParamInfo info;
    Listener onSourceValueChanged{this, &TCaptureFunctionValueParam::OnSourceValueChanged};
    Listener onFunctionInfoChanged{this, &TCaptureFunctionValueParam::OnFunctionInfoChanged};
    Listener onFunctionDestroyed{this, &TCaptureFunctionValueParam::OnFunctionDestroyed};
    FunctionSource* function = nullptr;
    CSourcesCapture capture{captureBeginEvent, captureEndEvent};
    CWatchedSource functionWatch{capture, onSourceValueChanged, onFunctionDestroyed};
    ParamSlots params = MakeParamSlots(std::make_index_sequence<ParamCount>{});
};

} // namespace Velmo::DataModel::Objects
