#pragma once

// Files, inputs and waits shared by the audio player's tests.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioFile.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/AudioPlayer.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/RefCountItem.h"
#include "FilterTestSupport.h"

namespace PlayerTestSupport
{

using namespace Velmo::Audio::DSP;
using Velmo::Audio::DSP::Filters::CAudioPlayer;

enum EParam
{
    Trim,
    Mix,
    TogglePlay,
    Sync,
    Loop,
    PlayFrom,
    RestartTrigger
};

// Writes a float WAV file of `channels` x `samples` at `rate`; sample k of channel c is
// value(c, k).
inline bool WriteWav(const std::string& path, int channels, int samples, double rate,
                     const std::function<float(int, int)>& value)
{
    Velmo::Audio::CAudioData data;
    data.SetLayout(uint64_t(samples), channels);
    data.sampleRate = rate;
    for (int c = 0; c < channels; ++c)
    {
        CAudioStream& channel = data.channels[c];
        channel.data = new float[size_t(samples)];
        channel.owned = true;
        channel.length = samples;
        for (int k = 0; k < samples; ++k)
            channel.data[k] = value(c, k);
    }
    return Velmo::Audio::SaveAudioDataToWav(path.c_str(), data);
}

// The player's inputs at their defaults, edited by the tests and pushed with Push.
class CInputs
{
public:
    explicit CInputs(const IFilter& filter) { properties.SetToDefaults(filter); properties.ClearDirtyFlags(); }

    CInputs& Set(int index, double value)
    {
        properties.GetParamValues().SetValue(index, value);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(index)->SetDirty();
        return *this;
    }
    CInputs& Path(const std::string& path)
    {
        auto* item = new Velmo::Core::MTRefCountItem<const char*, Velmo::Core::CCharString>(path.c_str());
        properties.GetStringValues().SetValue(0, item);
        item->Release();
        properties.GetDirtyFlags(FilterObjectStrings).GetAt(0)->SetDirty();
        return *this;
    }
    void Push(IFilter& filter)
    {
        filter.UpdateInputs(properties);
        properties.ClearDirtyFlags();
    }

    CFilterProperties properties;
};

inline CFilterInitConfig PlayerConfig(int block)
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = block;
    config.rampOrders = 1;
    return config;
}

// Waits (bounded) until the player has taken the load result; false on time-out.
inline bool WaitLoaded(CAudioPlayer& player)
{
    for (int i = 0; i < 4000; ++i)
    {
        player.UpdateOutputParams();
        if (player.GetSecondaryOutputParamValues().GetValue(0) != 1.0)
        {
            player.UpdateOutputObjects();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

using FilterTest::CFakeTransport;

} // namespace PlayerTestSupport
