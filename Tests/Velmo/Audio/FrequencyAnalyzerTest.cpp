#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/FrequencyAnalyzer.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CSpectrumAnalyzer;

namespace
{
constexpr double Pi = 3.141592653589793;

CFilterInitConfig Defaults(int blockSize)
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = blockSize;
    return config;
}

void SetParam(IFilter& filter, int index, double value)
{
    CFilterProperties properties;
    properties.Resize(filter);
    for (int i = 0; i < filter.GetInputParamInfos().GetCount(); ++i)
        properties.GetParamValues().SetValue(i, filter.GetInputParamInfos().GetAt(i)->GetDefault());
    properties.GetParamValues().SetValue(index, value);
    properties.GetDirtyFlags(FilterObjectParams).GetAt(index)->SetDirty();
    filter.UpdateInputs(properties);
}

// Waits (bounded) until the job has published a curve in slot 0.
bool WaitForCurves(CSpectrumAnalyzer& analyzer)
{
    for (int i = 0; i < 2000; ++i)
    {
        analyzer.UpdateOutputObjects();
        if (&analyzer.GetOutputCurves().GetValue(0) != &CSpectrumAnalyzer::DefaultCurve())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits (bounded) until the job has taken every block handed to it.
bool WaitForQueueTaken(CSpectrumAnalyzer& analyzer)
{
    for (int i = 0; i < 20000; ++i)
    {
        if (analyzer.GetQueuedSamplesCount() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return analyzer.GetQueuedSamplesCount() == 0;
}

// Waits (bounded) until the job has read the parameters.
int WaitForTail(CSpectrumAnalyzer& analyzer, int previous = 0)
{
    for (int i = 0; i < 2000 && analyzer.GetTailSize() == previous; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return analyzer.GetTailSize();
}
} // namespace

TEST(SpectrumAnalyzer, CurvesAndChannels)
{
    CSpectrumAnalyzer::Create create;
    create.channelsCount = 2;
    CSpectrumAnalyzer merged(create);
    EXPECT_TRUE(merged.IsMerged());
    EXPECT_EQ(2, merged.GetOutputCurveInfos().GetCount());
    EXPECT_STREQ("Instant Spectrum", merged.GetOutputCurveInfos().GetAt(0)->GetName());
    EXPECT_EQ(0, GetIOConfiguration(merged.GetProcessInfo(), -1).GetOutputs().GetCount());

    create.mergeChannels = false;
    CSpectrumAnalyzer split(create);
    ASSERT_EQ(4, split.GetOutputCurveInfos().GetCount());
    EXPECT_STREQ("Max Spectrum(2)", split.GetOutputCurveInfos().GetAt(3)->GetName());
    EXPECT_EQ(10.0, split.GetOutputCurveInfos().GetAt(1)->GetXInfo().GetMin());
    EXPECT_EQ(-200.0, split.GetOutputCurves().GetValue(2).Evaluate(1000.0));

    create.channelsCount = 1;
    create.mergeChannels = true;
    CSpectrumAnalyzer single(create);
    EXPECT_FALSE(single.IsMerged());
    EXPECT_STREQ("Max Spectrum", single.GetOutputCurveInfos().GetAt(1)->GetName());
}

TEST(SpectrumAnalyzer, FFTSizeFollowsPrecisionAndSampleRate)
{
    const struct
    {
        double rate;
        double precision;
        int size;
    } cases[] = {{44100, 7, 2048}, {48000, 7, 2048}, {96000, 7, 4096}, {44100, 10, 16384}};
    for (const auto& c : cases)
    {
        CSpectrumAnalyzer analyzer;
        analyzer.Init(c.rate, Defaults(256));
        SetParam(analyzer, 0, c.precision);
        // Tail: 200 dB of release (300 ms) plus two frames.
        const int release = int(300 * 0.001 * c.rate);
        const int expected = int(200.0 * release * 0.05) + 2 * c.size;
        int tail = WaitForTail(analyzer);
        for (int i = 0; i < 100 && tail != expected; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            tail = analyzer.GetTailSize();
        }
        EXPECT_EQ(expected, tail) << c.rate << " " << c.precision;
    }
}

// A sine centred on a bin reads about -6 dB there, well above its neighbours far away.
TEST(SpectrumAnalyzer, AnalysesASineOnThePoolThread)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    CSpectrumAnalyzer::Create create;
    create.analyzeOnRequest = false;
    CSpectrumAnalyzer analyzer(create);
    analyzer.Init(rate, Defaults(block));
    SetParam(analyzer, 3, 0.0); // release 0: each frame shows as it is
    const double f = 100 * rate / 2048;
    Buffers in(1, block);
    for (int b = 0; b < 40; ++b)
    {
        for (int k = 0; k < block; ++k)
            in[0][k] = float(std::sin(2 * Pi * f * (b * block + k) / rate));
        analyzer.Process(MakeContext(&in, nullptr, block));
        // Nothing dropped: the next block goes once the job has taken this one, which also
        // means it has analysed every block before.
        ASSERT_TRUE(WaitForQueueTaken(analyzer)) << b;
    }
    ASSERT_TRUE(WaitForCurves(analyzer));
    EXPECT_TRUE(analyzer.GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
    // The table's entries sit close to (not exactly on) the bin frequencies: take the
    // highest point near the sine.
    double level = -300.0;
    for (double x = f - 60.0; x <= f + 60.0; x += 0.5)
        level = std::max(level, analyzer.GetOutputCurves().GetValue(0).Evaluate(x));
    EXPECT_NEAR(-6.02, level, 0.1);
    EXPECT_LT(analyzer.GetOutputCurves().GetValue(0).Evaluate(8000.0), level - 60.0);
    EXPECT_GE(analyzer.GetOutputCurves().GetValue(1).Evaluate(f), analyzer.GetOutputCurves().GetValue(0).Evaluate(f));
}

TEST(SpectrumAnalyzer, WithoutRequestNothingIsAnalysed)
{
    CSpectrumAnalyzer analyzer; // analyses on request only
    analyzer.Init(44100.0, Defaults(512));
    Buffers in(1, 512, 0.5f);
    for (int b = 0; b < 20; ++b)
        analyzer.Process(MakeContext(&in, nullptr, 512));
    WaitForTail(analyzer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    analyzer.UpdateOutputObjects();
    EXPECT_EQ(&CSpectrumAnalyzer::DefaultCurve(), &analyzer.GetOutputCurves().GetValue(0));
}
