#pragma once

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP
{

// A fixed vector over a caller's array of CAudioStream. When it owns the array (allocated
// with array new) it destroys it with array delete. Not copyable: it would free twice.
class CAudioStreams : public virtual Containers::IVector<IAudioStream>
{
public:
    // A null `streams` gives an empty vector whatever `count` says.
    CAudioStreams(int count, CAudioStream* streams, bool owned);
    CAudioStreams(const CAudioStreams&) = delete;
    CAudioStreams& operator=(const CAudioStreams&) = delete;
    ~CAudioStreams() override;

    int GetCount() const override { return count; }
    const IAudioStream* GetAt(int index) const override { return &streams[index]; }
    IAudioStream* GetAt(int index) override { return &streams[index]; }

    CAudioStream* streams = nullptr;
    bool owned = false;
    int count = 0;
};

} // namespace Velmo::Audio::DSP
