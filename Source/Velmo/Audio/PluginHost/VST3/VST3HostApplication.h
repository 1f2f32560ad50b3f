#pragma once

// The host context given to a hosted VST 3 plug-in's component and controller: the host's
// name, its message and attribute-list objects, and the answer to which plug-in interfaces
// the host uses. Reference counted (starts at 1, deleted at the last release), so that a
// plug-in that keeps the context past its terminate still holds a live object.

#include "Platform/VST3/RefCounted.h"

namespace Velmo::Audio::VST3Host
{

class CVST3HostApplication : public Steinberg::Vst::IHostApplication,
                             public Steinberg::Vst::IPlugInterfaceSupport,
                             public Platform::VST3::CRefCounted
{
public:
    static constexpr char HostName[] = "Ostrand's VST3 Host";

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }
    // The host's name in the caller's 128-character buffer, cut at 127 and terminated.
    Steinberg::tresult getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
    // kResultTrue for the plug-in interfaces this host calls, kResultFalse for others.
    Steinberg::tresult isPlugInterfaceSupported(const Steinberg::TUID iid) override;
};

} // namespace Velmo::Audio::VST3Host
