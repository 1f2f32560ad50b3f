#pragma once

// What a hosted plug-in's parameters need of its processor to keep controller calls on one
// thread: whether the calling thread is that thread, and a request to apply pending values
// there soon.

namespace Velmo::Audio::Plugin
{

class IThreadUpdateNotifier
{
public:
    virtual bool IsUpdateThread() = 0;
    virtual void RequestUpdate() = 0;
    virtual ~IThreadUpdateNotifier() = default;
};

} // namespace Velmo::Audio::Plugin
