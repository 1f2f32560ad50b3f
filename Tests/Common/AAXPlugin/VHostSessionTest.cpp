// Two instances of the module in one process streaming to each other over loopback.

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>
#include <sstream>

#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"
#include "Tools/vhost/WavFile.h"

namespace
{
using namespace VHost;

double Rms(const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * double(samples[i]);
    return samples.size() > from ? std::sqrt(sum / double(samples.size() - from)) : 0.0;
}

bool HasNetworkBusses()
{
    CModule module;
    std::string error;
    if (!module.Load(VHOST_TEST_MODULE, error))
        return false;
    const CComponent* component = module.GetEffect()->FindComponent(2, 2);
    if (!component)
        return false;
    CInstance instance(*module.GetEffect(), *component, 48000.0);
    return instance.Create(error) && instance.FindParameter("B1 Send") != nullptr;
}

// The first instance sends its tone on bus 1 to the second, which receives it on its bus 1
// and plays it on its master.
TEST(VHostSession, TwoInstancesStreamOverLoopback)
{
    if (!HasNetworkBusses())
        GTEST_SKIP() << "the module's core has no network busses";
    Velmo::Tests::CTemporaryFolder folder;
    const std::string& base = folder.Path();
    SAudio tone, silence;
    tone.channels.assign(2, std::vector<float>(48000 * 3));
    silence.channels.assign(2, std::vector<float>(48000 * 3, 0.0f));
    for (size_t i = 0; i < tone.channels[0].size(); ++i)
        tone.channels[0][i] = tone.channels[1][i] = float(0.3 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 48000.0));
    std::string error;
    ASSERT_TRUE(WriteWav(base + "/tone.wav", tone, error)) << error;
    ASSERT_TRUE(WriteWav(base + "/silence.wav", silence, error)) << error;

    SSessionOptions options;
    options.modulePath = VHOST_TEST_MODULE;
    options.streamPort = 47000 + int(::getpid() % 2000) * 2;
    options.instances = {{base + "/tone.wav", base + "/mix1.wav", {}, {}}, {base + "/silence.wav", base + "/mix2.wav", {}, {}}};
    std::ostringstream out, err;
    ASSERT_EQ(RunSession(options, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("latency"), std::string::npos);
    // Each stream's delay as measured in the mix, beside the reported latency and its gaps.
    EXPECT_NE(out.str().find("instance 2: stream from instance 1 on bus 1: measured delay "), std::string::npos);
    EXPECT_NE(out.str().find(", gaps "), std::string::npos);
    SAudio mix2;
    ASSERT_TRUE(ReadWav(base + "/mix2.wav", mix2, error)) << error;
    // The second instance's own input is silent: what it plays in the last second came from
    // the first instance's stream.
    EXPECT_GT(Rms(mix2.channels[0], 48000 * 2), 0.01) << out.str();
}

} // namespace
