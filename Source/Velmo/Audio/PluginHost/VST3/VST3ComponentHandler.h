#pragma once

// The host callback given to a hosted VST 3 controller: the plug-in's own edits (from its
// editor or its programs) become changes of the model params. Reference counted (starts at
// 1, deleted at the last release); it drives its parameters until the plug-in adapter makes
// it forget them. Calls may come from any thread the plug-in uses.

#include <atomic>

#include "Platform/VST3/RefCounted.h"

namespace Velmo::Audio::VST3Host
{

class CVST3HostParamsAdapter;

class CVST3ComponentHandler : public Steinberg::Vst::IComponentHandler,
                              public Steinberg::Vst::IUnitHandler,
                              public Steinberg::Vst::IComponentHandler2,
                              public Platform::VST3::CRefCounted
{
public:
    static constexpr char ClassName[] = "CVST3ComponentHandler";

    explicit CVST3ComponentHandler(CVST3HostParamsAdapter* params) : params(params) {}

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }

    Steinberg::tresult beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult endEdit(Steinberg::Vst::ParamID id) override;
    // The parameter list is read once; later changes are not followed.
    Steinberg::tresult restartComponent(Steinberg::int32 flags) override { return Steinberg::kResultOk; }

    Steinberg::tresult notifyUnitSelection(Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }
    Steinberg::tresult notifyProgramListChange(Steinberg::Vst::ProgramListID, Steinberg::int32) override
    {
        return Steinberg::kResultOk;
    }

    Steinberg::tresult setDirty(Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult finishGroupEdit() override { return Steinberg::kResultOk; }

    // The plug-in adapter is going: the parameters are not driven any more.
    void Forget() { params.store(nullptr); }

private:
    std::atomic<CVST3HostParamsAdapter*> params;
};

} // namespace Velmo::Audio::VST3Host
