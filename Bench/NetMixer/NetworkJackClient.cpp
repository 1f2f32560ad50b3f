// One side of a Network Send -> Network Receive stream as a JACK client, so that the stream
// can be measured beside other JACK network tools in one JACK graph (Bench/NetMixer/
// compare-open-tools drives it):
//   bench_networkjack send <port>     ports in_l, in_r streamed to 127.0.0.1:<port>
//   bench_networkjack receive <port> [buffer [drift]]  the stream received on <port> played on
//                                    out_l, out_r ("Rcv Buffer" in samples, "-" or left out:
//                                    none; "Drift Comp" 0 or 1, default 1 as the product starts)
// The filter runs in JACK's process callback on JACK's own buffers, as a plug-in host's audio
// thread runs it. Stops on SIGINT or SIGTERM; the receiver then prints its counters.

#include <jack/jack.h>

#include <csignal>
#include <pthread.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FilterFixture.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"

namespace
{

using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;

struct SSide
{
    bool sending = false;
    int64_t blocks = 0;
    jack_port_t* ports[2] = {};
    std::unique_ptr<SFixture<CNetworkClientFilter>> sender;
    std::unique_ptr<SFixture<CNetworkServerFilter>> receiver;

    static int Process(jack_nframes_t n, void* user) { return static_cast<SSide*>(user)->Run(int(n)); }

    int Run(int n)
    {
        CFilterProcessContext context;
        context.samplesCount = n;
        if (sending)
        {
            // The host's buffers are the filter's input; its output goes nowhere.
            for (int c = 0; c < 2; ++c)
            {
                sender->input.views[c].data = static_cast<float*>(jack_port_get_buffer(ports[c], jack_nframes_t(n)));
                sender->input.views[c].length = n;
            }
            context.inputs = &sender->input.streams;
            context.outputs = &sender->output.streams;
            sender->filter.Process(context);
            ++blocks;
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                receiver->output.views[c].data = static_cast<float*>(jack_port_get_buffer(ports[c], jack_nframes_t(n)));
                receiver->output.views[c].length = n;
            }
            context.inputs = &receiver->input.streams;
            context.outputs = &receiver->output.streams;
            receiver->filter.Process(context);
        }
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "send") != 0 && std::strcmp(argv[1], "receive") != 0))
    {
        std::fprintf(stderr, "usage: bench_networkjack send <port> | receive <port> [buffer samples]\n");
        return 2;
    }
    // SIGINT and SIGTERM are blocked in every thread (the ones JACK starts inherit the mask) and
    // taken by the main thread's wait, which sleeps until one comes instead of polling a flag:
    // the main thread's own wake-ups would count in the process's CPU.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    SSide side;
    side.sending = std::strcmp(argv[1], "send") == 0;
    const int port = std::atoi(argv[2]);
    jack_client_t* client = jack_client_open(side.sending ? "gainhall_send" : "gainhall_receive", JackNoStartServer, nullptr);
    if (!client)
    {
        std::fprintf(stderr, "bench_networkjack: no JACK server\n");
        return 1;
    }
    const double rate = jack_get_sample_rate(client);
    const int block = int(jack_get_buffer_size(client));
    if (side.sending)
    {
        side.sender = std::make_unique<SFixture<CNetworkClientFilter>>(rate, block, 2);
        side.sender->Set(CNetworkClientFilter::ParamScope, 1);
        side.sender->Set(CNetworkClientFilter::ParamPort, port);
        side.sender->Set(CNetworkClientFilter::ParamSend, 1);
    }
    else
    {
        side.receiver = std::make_unique<SFixture<CNetworkServerFilter>>(rate, block, 2, "QX Gainhall");
        side.receiver->Set(CNetworkServerFilter::ParamScope, CNetworkServerFilter::ScopeLocalMachine);
        side.receiver->Set(CNetworkServerFilter::ParamPort, port);
        side.receiver->Set(CNetworkServerFilter::ParamDriftComp, argc > 4 ? std::atof(argv[4]) : 1.0);
        if (argc > 3 && std::strcmp(argv[3], "-") != 0)
            side.receiver->Set(CNetworkServerFilter::ParamBuffer, std::atof(argv[3]));
        side.receiver->Set(CNetworkServerFilter::ParamReceive, 1);
    }
    const unsigned long flags = side.sending ? JackPortIsInput : JackPortIsOutput;
    side.ports[0] = jack_port_register(client, side.sending ? "in_l" : "out_l", JACK_DEFAULT_AUDIO_TYPE, flags, 0);
    side.ports[1] = jack_port_register(client, side.sending ? "in_r" : "out_r", JACK_DEFAULT_AUDIO_TYPE, flags, 0);
    jack_set_process_callback(client, &SSide::Process, &side);
    if (!side.ports[0] || !side.ports[1] || jack_activate(client))
    {
        std::fprintf(stderr, "bench_networkjack: cannot activate\n");
        jack_client_close(client);
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    jack_deactivate(client);
    if (side.sender)
        std::printf("sender: %lld blocks, %lld framed by the audio thread for the sending thread, %lld of them left in part "
                    "by a full socket and finished after a wait, %lld lost\n",
                    static_cast<long long>(side.blocks), static_cast<long long>(side.sender->filter.GetDirectFrameCount()),
                    static_cast<long long>(side.sender->filter.GetDeferredFrameCount()),
                    static_cast<long long>(side.sender->filter.GetSendGapCount()));
    if (side.receiver)
    {
        side.receiver->filter.UpdateOutputParams();
        const auto& values = side.receiver->filter.GetOutputParamValues();
        const auto gaps = side.receiver->filter.GetGapCounters();
        std::printf("receiver: reported latency %.0f samples, dropouts %.0f (underruns %d, overruns %d, sheds %d, lost %d), "
                    "network %.3f ms\n",
                    side.receiver->filter.GetReceiveLatency(), values.GetValue(CNetworkServerFilter::OutputDropouts),
                    gaps.underruns, gaps.overruns, gaps.sheds, gaps.lost,
                    values.GetValue(CNetworkServerFilter::OutputNetworkLatency));
    }
    jack_client_close(client);
    return 0;
}
