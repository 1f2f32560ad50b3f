#pragma once

// Two copies of a filter over the same audio: one fed through vectors that count the changes of
// their entries but not of their count, as a chain's views do (so that it may keep the streams
// it found from one block to the next), the other through
// plain vectors that count nothing. Whatever changes between blocks (an entry, a count, where a
// stream's samples lie, a silence mark, a parameter), both must leave the same samples and
// silence marks in every stream.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/EntriesGeneration.h"

namespace FilterTest
{

class CKeptStreamsTwin
{
public:
    // `inputs` inputs: views into buffers (two buffers each, to move them between) or, with
    // `owningInputs`, streams with buffers of their own; `outputs` outputs with buffers of their
    // own (the last with deferred clearing). The spare input and the spare output are of the
    // other kind, so that using one mixes the kinds.
    CKeptStreamsTwin(int inputs, int outputs, int n, bool owningInputs = false)
        : n(n), inputs(inputs), owningInputs(owningInputs)
    {
        for (Side& side : sides)
        {
            side.inData.assign(size_t(2 * inputs + 2), std::vector<float>(size_t(n), 0.0f));
            side.in.resize(size_t(inputs + 1));
            side.ownIn.resize(size_t(inputs + 1));
            for (int i = 0; i <= inputs; ++i)
            {
                side.in[size_t(i)] = Velmo::Audio::DSP::CAudioStream(side.inData[size_t(i)].data(), n, 0, 1, false);
                side.ownIn[size_t(i)].SetSize(n);
            }
            side.out.resize(size_t(outputs));
            for (int o = 0; o < outputs; ++o)
                side.out[size_t(o)].SetSize(n);
            side.out[size_t(outputs - 1)].SetDeferredClear(true);
            side.outSpareData.assign(size_t(n), 0.0f);
            side.outSpare = Velmo::Audio::DSP::CAudioStream(side.outSpareData.data(), n, 0, 1, false);
            side.counted[0].Reserve(inputs);
            side.counted[1].Reserve(outputs);
            side.counted[0].SetCount(inputs);
            side.counted[1].SetCount(outputs);
            side.plain[0].assign(size_t(inputs), nullptr);
            side.plain[1].assign(size_t(outputs), nullptr);
            for (int i = 0; i < inputs; ++i)
                SetEntry(side, 0, i, Input(side, i));
            for (int o = 0; o < outputs; ++o)
                SetEntry(side, 1, o, &side.out[size_t(o)]);
        }
    }

    // Input i (the spare: i == inputs) holds base + 100 * i + k at sample k (in both sides).
    void Fill(float base)
    {
        for (Side& side : sides)
            for (int i = 0; i <= inputs; ++i)
            {
                float* samples = Input(side, i)->GetSamplesForWrite();
                for (int k = 0; k < n; ++k)
                    samples[k] = base + 100.0f * float(i) + float(k);
            }
    }
    void MarkInputSilent(int i)
    {
        for (Side& side : sides)
            Input(side, i)->SetSilent(true);
    }
    // Input i's samples move to its second buffer (the entries stay); only a view moves.
    void MoveInput(int i)
    {
        for (Side& side : sides)
        {
            IAudioStream* input = Input(side, i);
            if (input != &side.in[size_t(i)])
                continue;
            std::vector<float>& moved = side.inData[side.in.size() + size_t(i)];
            moved = side.inData[size_t(i)];
            side.in[size_t(i)].data = moved.data();
        }
    }
    // Input i's samples become output o's (the entries stay: the view now reads where the output
    // writes); only a view moves.
    void MoveInputOnto(int i, int o)
    {
        for (Side& side : sides)
            if (Input(side, i) == &side.in[size_t(i)])
                side.in[size_t(i)].data = side.out[size_t(o)].GetSamplesForWrite();
    }
    // Entry `index` of the inputs (vector 0) or outputs (1) becomes the spare stream.
    void UseSpare(int vector, int index)
    {
        for (Side& side : sides)
            SetEntry(side, vector, index, vector == 0 ? Input(side, inputs) : &side.outSpare);
    }
    // Input entry `index` becomes output stream `output` (a filter working in place).
    void UseOutputAsInput(int index, int output)
    {
        for (Side& side : sides)
            SetEntry(side, 0, index, &side.out[size_t(output)]);
    }
    // Input entry `index` becomes its own input stream again.
    void UseOwnInput(int index)
    {
        for (Side& side : sides)
            SetEntry(side, 0, index, Input(side, index));
    }
    void SetCount(int vector, int count)
    {
        for (Side& side : sides)
        {
            side.counted[vector].SetCount(count);
            side.plainCount[vector] = count;
        }
    }

    // Runs one block of both filters (kept first) and compares every stream.
    void Process(IFilter& kept, IFilter& plain, const std::string& step)
    {
        IFilter* filters[2] = {&kept, &plain};
        for (int s = 0; s < 2; ++s)
        {
            Side& side = sides[s];
            CPlainVector in(side.plain[0], side.plainCount[0]), out(side.plain[1], side.plainCount[1]);
            CFilterProcessContext context;
            context.inputs = s == 0 ? static_cast<AudioStreamVector*>(&side.counted[0]) : &in;
            context.outputs = s == 0 ? static_cast<AudioStreamVector*>(&side.counted[1]) : &out;
            context.samplesCount = n;
            filters[s]->Process(context);
        }
        for (size_t o = 0; o <= sides[0].out.size(); ++o)
        {
            IAudioStream& a = o < sides[0].out.size() ? static_cast<IAudioStream&>(sides[0].out[o]) : sides[0].outSpare;
            IAudioStream& b = o < sides[1].out.size() ? static_cast<IAudioStream&>(sides[1].out[o]) : sides[1].outSpare;
            EXPECT_EQ(a.IsSilent(), b.IsSilent()) << step << ": output " << o;
            EXPECT_EQ(std::vector<float>(a.GetSamples(), a.GetSamples() + n),
                      std::vector<float>(b.GetSamples(), b.GetSamples() + n))
                << step << ": output " << o;
        }
    }

private:
    using IAudioStream = Velmo::Audio::DSP::IAudioStream;

    class CEntriesView : public virtual AudioStreamVector, public Velmo::Audio::DSP::CEntriesGeneration
    {
    public:
        int GetCount() const override { return count; }
        const IAudioStream* GetAt(int index) const override { return entries[size_t(index)]; }
        IAudioStream* GetAt(int index) override { return entries[size_t(index)]; }
        void Reserve(int width) { entries.assign(size_t(width), nullptr); }
        void SetCount(int value) { count = value; }
        void Set(int index, IAudioStream* stream)
        {
            entries[size_t(index)] = stream;
            Changed();
        }

    private:
        std::vector<IAudioStream*> entries;
        int count = 0;
    };

    class CPlainVector : public virtual AudioStreamVector
    {
    public:
        CPlainVector(std::vector<IAudioStream*>& entries, int count) : entries(entries), count(count) {}
        int GetCount() const override { return count; }
        const IAudioStream* GetAt(int index) const override { return entries[size_t(index)]; }
        IAudioStream* GetAt(int index) override { return entries[size_t(index)]; }

    private:
        std::vector<IAudioStream*>& entries;
        int count;
    };
    struct Side
    {
        std::vector<std::vector<float>> inData;
        std::vector<Velmo::Audio::DSP::CAudioStream> in;
        std::vector<Velmo::Audio::DSP::CDynamicAudioStream> ownIn;
        std::vector<Velmo::Audio::DSP::CDynamicAudioStream> out;
        std::vector<float> outSpareData;
        Velmo::Audio::DSP::CAudioStream outSpare;
        CEntriesView counted[2];
        std::vector<IAudioStream*> plain[2];
        int plainCount[2] = {0, 0};
    };
    void SetEntry(Side& side, int vector, int index, IAudioStream* stream)
    {
        side.counted[vector].Set(index, stream);
        side.plain[vector][size_t(index)] = stream;
        side.plainCount[vector] = side.counted[vector].GetCount();
    }

    // Input i of a side: the spare (i == inputs) is of the other kind.
    IAudioStream* Input(Side& side, int i)
    {
        const bool owning = (i < inputs) == owningInputs;
        return owning ? static_cast<IAudioStream*>(&side.ownIn[size_t(i)]) : &side.in[size_t(i)];
    }

    int n;
    int inputs;
    bool owningInputs;
    Side sides[2];
};

} // namespace FilterTest
