#include "Tools/vhost/VHostEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <thread>

namespace VHost
{

CEngine::CEngine(std::vector<CInstance*> instances, int blockSize, bool realTime)
    : instances(std::move(instances)), blockSize(std::max(blockSize, 1)), realTime(realTime)
{
}

SEngineStats CEngine::Run(const std::vector<const SAudio*>& inputs, std::vector<SAudio>& outputs, size_t frames,
                          const std::function<void(double)>& progress)
{
    SEngineStats stats;
    const size_t count = instances.size();
    if (count == 0)
        return stats;
    if (frames == 0)
        for (const SAudio* input : inputs)
            frames = std::max(frames, input ? input->Frames() : 0);
    const double rate = [&] {
        float value = 48000.0f;
        instances[0]->GetSampleRate(&value);
        return double(value);
    }();

    // Per instance: block buffers and pointer arrays (inputs beyond the file read silence).
    struct SChannels
    {
        std::vector<std::vector<float>> in, out;
        std::vector<const float*> inPointers;
        std::vector<float*> outPointers;
    };
    std::vector<SChannels> channels(count);
    outputs.assign(count, SAudio());
    for (size_t i = 0; i < count; ++i)
    {
        SChannels& ch = channels[i];
        // The side-chain channel and the auxiliary outputs are there but not written to files.
        const int nIn = std::max(instances[i]->InputPointerCount(), 0);
        const int nOut = std::max(instances[i]->OutputPointerCount(), 0);
        const int mainOut = std::max(instances[i]->OutputChannels(), 0);
        ch.in.assign(size_t(nIn), std::vector<float>(size_t(blockSize), 0.0f));
        ch.out.assign(size_t(nOut), std::vector<float>(size_t(blockSize), 0.0f));
        for (auto& buffer : ch.in)
            ch.inPointers.push_back(buffer.data());
        for (auto& buffer : ch.out)
            ch.outPointers.push_back(buffer.data());
        outputs[i].sampleRate = rate;
        outputs[i].channels.assign(size_t(mainOut), std::vector<float>(frames, 0.0f));
    }
    std::vector<void*> contexts(count);
    for (size_t i = 0; i < count; ++i)
        contexts[i] = const_cast<void*>(static_cast<const void*>(instances[i]->Fields()));
    const AAX_CProcessProc proc = instances[0]->ProcessProc();

    std::atomic<size_t> done{0};
    std::atomic<bool> finished{false};
    std::thread audio([&] {
        // Best effort: real-time priority when the system allows it.
        sched_param param{};
        param.sched_priority = 10;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        for (size_t position = 0; position < frames;)
        {
            const int n = int(std::min(frames - position, size_t(blockSize)));
            for (size_t i = 0; i < count; ++i)
            {
                SChannels& ch = channels[i];
                const SAudio* input = i < inputs.size() ? inputs[i] : nullptr;
                const size_t fileChannels = size_t(std::max(instances[i]->InputChannels(), 0));
                for (size_t c = 0; c < ch.in.size(); ++c)
                {
                    float* block = ch.in[c].data();
                    const bool has = input && c < fileChannels && c < input->channels.size();
                    for (int k = 0; k < n; ++k)
                    {
                        const size_t at = position + size_t(k);
                        block[k] = has && at < input->channels[c].size() ? input->channels[c][at] : 0.0f;
                    }
                }
                instances[i]->PrepareBlock(ch.inPointers.data(), ch.outPointers.data(), n);
            }
            const auto before = Clock::now();
            if (proc)
                proc(contexts.data(), contexts.data() + count);
            const auto after = Clock::now();
            const double spent = std::chrono::duration<double>(after - before).count();
            stats.callbackSeconds += spent;
            ++stats.blocks;
            for (size_t i = 0; i < count; ++i)
            {
                SChannels& ch = channels[i];
                for (size_t c = 0; c < outputs[i].channels.size(); ++c)
                    std::copy(ch.out[c].begin(), ch.out[c].begin() + n, outputs[i].channels[c].begin() + long(position));
                instances[i]->MIDIIn().Clear();
                instances[i]->MIDIOut().Clear();
                instances[i]->AdvanceTransport(n);
            }
            position += size_t(n);
            done.store(position);
            if (realTime)
            {
                const auto deadline = start + std::chrono::duration<double>(double(position) / rate);
                // A block that ends after its deadline could not have reached the sound card.
                if (Clock::now() > deadline)
                    ++stats.dropouts;
                else
                    std::this_thread::sleep_until(deadline);
            }
        }
        finished.store(true);
    });

    auto lastReport = std::chrono::steady_clock::now();
    while (!finished.load())
    {
        for (CInstance* instance : instances)
            instance->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        if (progress && now - lastReport >= std::chrono::seconds(1))
        {
            lastReport = now;
            progress(frames ? double(done.load()) / double(frames) : 1.0);
        }
    }
    audio.join();
    for (CInstance* instance : instances)
        instance->Pump();
    stats.audioSeconds = double(frames) / rate;
    return stats;
}

} // namespace VHost
