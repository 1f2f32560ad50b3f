#pragma once

// Runs the algorithm callback of N instances in one context array on an audio thread, block
// by block, over audio held in memory. The main thread meanwhile pumps the instances (their
// queued host requests) and reports progress. In real-time mode blocks are paced at the
// sample rate and late blocks count as dropouts.

#include <cstdint>
#include <functional>
#include <vector>

#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/WavFile.h"

namespace VHost
{

struct SEngineStats
{
    int64_t blocks = 0;
    int64_t dropouts = 0;
    // Seconds spent in the callback, and the seconds of audio processed.
    double callbackSeconds = 0.0;
    double audioSeconds = 0.0;
};

class CEngine
{
public:
    // `inputs[i]` and `outputs[i]` belong to instance i; outputs are sized by Run.
    CEngine(std::vector<CInstance*> instances, int blockSize, bool realTime);
    // Processes `frames` frames (the longest input when 0). `progress` runs on the main
    // thread about once a second with the fraction done.
    SEngineStats Run(const std::vector<const SAudio*>& inputs, std::vector<SAudio>& outputs, size_t frames,
                     const std::function<void(double)>& progress = {});

private:
    std::vector<CInstance*> instances;
    int blockSize;
    bool realTime;
};

} // namespace VHost
