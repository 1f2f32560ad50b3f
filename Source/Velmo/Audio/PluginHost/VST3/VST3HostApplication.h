#pragma once

// The host application object given to a hosted VST 3 plug-in's component and controller:
// its name, and the host's message and attribute-list objects. Owned by the plug-in adapter,
// which deletes it; the plug-in's reference counting does not (addRef and release return 1).

#include "Platform/VST3/VST3Interface.h"

namespace Velmo::Audio::VST3Host
{

class CVST3HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    static constexpr char HostName[] = "Ostrand's VST3 Host";

    virtual ~CVST3HostApplication() = default;
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return 1; }
    Steinberg::uint32 release() override { return 1; }
    // The host's name in the caller's 128-character buffer, cut at 127 and terminated.
    Steinberg::tresult getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
};

} // namespace Velmo::Audio::VST3Host
