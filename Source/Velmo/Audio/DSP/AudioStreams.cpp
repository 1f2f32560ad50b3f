/*
 * Stores an array of streams with its count clamped to zero or more, freeing it only when owned.
 */
#include "Velmo/Audio/DSP/AudioStreams.h"

#include <algorithm>

namespace Velmo::Audio::DSP
{

CAudioStreams::CAudioStreams(int count, CAudioStream* streams, bool owned)
    : streams(streams), owned(owned), count(streams ? std::max(count, 0) : 0)
{
}

CAudioStreams::~CAudioStreams()
{
    if (owned)
        delete[] streams;
}

} // namespace Velmo::Audio::DSP
