#pragma once

// The framework side of one host parameter. The plug-in internals keep a framework parameter
// and its adapter in step both ways: a value the framework sets goes to the host as an
// automation request (SetValue), a value the host sets is announced to the framework
// (OnHostValue), and gestures become the host's touch and release. Output adapters are filled
// quietly (SetOutputValue). Values are read from any thread (atomic); stores come from the
// thread that changes the parameter, host values from the host's thread. Not copyable.

#include <memory>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXPluginParameter.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"

namespace VelmoExt::AAXPlugin
{

class CAAXPluginParamAdapter : public Velmo::DataModel::Objects::CMTCaptureParam, public IAAXParameterOwner
{
public:
    CAAXPluginParamAdapter();

    // Copies the parameter's description, takes its default as value and prefix + name as
    // identifier.
    void Init(const Velmo::DataModel::Objects::IConstParamInfo& parameter, const char* prefix);
    const Velmo::DataModel::Objects::CMTCaptureParam& GetFrameworkParameter() const override { return *this; }
    const char* GetIdentifier() const override { return identifier.GetCString() ? identifier.GetCString() : ""; }
    void SetIdentifier(const char* text) { identifier = text; }
    void LinkParameter(CAAXPluginParameter* parameter) override { aaxParameter = parameter; }
    CAAXPluginParameter* GetParameter() const { return aaxParameter; }

    // Framework to host: a new value becomes a host request; equal values do nothing.
    void SetValue(double x) override;
    // Output parameters: stored and shown to the host without an automation request.
    void SetOutputValue(double x);
    // Host to framework: values that quantise to the current one at 32 bits are dropped, so
    // an echo of the framework's own request does not come back as a change.
    void OnHostValue(double normalized) override;
    void BeginCapture() override;
    void EndCapture() override;

private:
    CAAXPluginParameter* aaxParameter = nullptr;
    Velmo::Core::CCharString identifier;
};

// The adapters of one direction, in the framework's order; sized once by Fill.
template <class Element>
class TAAXPluginAdapters : public virtual Velmo::Containers::IVector<Element>
{
public:
    void Fill(const Velmo::Audio::DSP::ParamInfos& parameters, const char* prefix)
    {
        adapters.clear();
        for (int i = 0; i < parameters.GetCount(); ++i)
        {
            adapters.push_back(std::make_unique<CAAXPluginParamAdapter>());
            if (const auto* info = parameters.GetAt(i))
                adapters.back()->Init(*info, prefix);
        }
    }
    int GetCount() const override { return int(adapters.size()); }
    const Element* GetAt(int index) const override { return Adapter(index); }
    Element* GetAt(int index) override { return Adapter(index); }
    CAAXPluginParamAdapter* Adapter(int index) const
    {
        return index >= 0 && size_t(index) < adapters.size() ? adapters[size_t(index)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<CAAXPluginParamAdapter>> adapters;
};

using ParamCaptureObject = Velmo::DataModel::TICaptureObject<double, Velmo::DataModel::Objects::IConstParamInfo>;
using ConstParamCaptureObject =
    Velmo::DataModel::TIConstCaptureObject<double, Velmo::DataModel::Objects::IConstParamInfo>;

class CAAXPluginParamsAdapter : public TAAXPluginAdapters<ParamCaptureObject>
{
};
class CAAXPluginConstParamsAdapter : public TAAXPluginAdapters<ConstParamCaptureObject>
{
};

} // namespace VelmoExt::AAXPlugin
