#pragma once

// Roles a filter may take in a chain, which a chain finds among its stages at Init and uses to
// leave out work whose result nothing reads.

#include "Velmo/Audio/DSP/FilterProcessContext.h"

namespace Velmo::Audio::DSP
{

// A filter that never reads its audio inputs and writes every output stream it is given,
// whole, on every block (whatever it is doing): what stages before it wrote into those
// streams is gone before anything reads it.
class IOverwritingStage
{
public:
    virtual bool OverwritesOutputs() const = 0;

protected:
    ~IOverwritingStage() = default;
};

// A filter that can take a block whose outputs nothing reads: SkipUnreadBlock leaves the filter
// (its state, latency, idleness and MIDI) as Process would with the same context, and the
// output streams as they are or as Process would leave them.
class IUnreadOutputsStage
{
public:
    virtual void SkipUnreadBlock(const CFilterProcessContext& context) = 0;

protected:
    ~IUnreadOutputsStage() = default;
};

} // namespace Velmo::Audio::DSP
