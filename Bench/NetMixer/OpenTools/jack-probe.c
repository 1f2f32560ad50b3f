/* A JACK client that measures one stereo network stream from end to end: it plays a
 * continuous sine on the left channel and a single-sample pulse on the right once a second
 * into the stream's sender, and reads what the receiver plays out.
 *   latency: samples from each pulse sent to its peak received (median over the pulses);
 *   dropouts: discontinuities of the received sine (a sample that a sine cannot follow from
 *   the two before it), merged into one event when less than 50 ms apart;
 *   xruns: the overruns JACK reported inside the window (its own count, for the whole graph);
 *   worst gap: the longest stretch of quiet or broken sine (its parts less than 50 ms apart
 *   taken as one), in seconds, and when it ended (CLOCK_MONOTONIC, seconds), so that a path's
 *   outage can be set against the time sound came back.
 * Usage: jack-probe <warmup s> <measure s> <send L> <send R> <receive L> <receive R>
 * Prints one line of key=value figures for the measured window. */
#include <jack/jack.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAX_PULSES 1024

static jack_client_t* client;
static jack_port_t *outL, *outR, *inL, *inR;
static double rate, omega, coefficient;
static long long frame, warmupFrames, endFrames;
static float previous1, previous2;
static long long glitchSamples, events, lastGlitch = -1000000000LL, quietSamples, measured;
static long long pulseSent[MAX_PULSES];
static float pulsePeak[MAX_PULSES];
static long long pulseAt[MAX_PULSES];
static volatile int done;
static volatile long long xruns;
/* The stretch of bad samples (quiet or glitching) under way and the longest so far, in frames;
 * the monotonic time of the longest one's end. */
static long long badStart = -1, lastBad = -1000000000LL, worstBad, worstBadEnd = -1;
static double worstBadEndTime;

static int XRun(void* arg)
{
    (void)arg;
    if (frame >= warmupFrames && frame < endFrames)
        ++xruns;
    return 0;
}

static int Process(jack_nframes_t n, void* arg)
{
    (void)arg;
    float* l = jack_port_get_buffer(outL, n);
    float* r = jack_port_get_buffer(outR, n);
    const float* il = jack_port_get_buffer(inL, n);
    const float* ir = jack_port_get_buffer(inR, n);
    const long long second = (long long)rate;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double callbackTime = (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        const long long t = frame + i;
        l[i] = (float)(0.5 * sin(omega * (double)t));
        r[i] = t % second == 0 ? 1.0f : 0.0f;
        if (t % second == 0 && t / second < MAX_PULSES)
            pulseSent[t / second] = t;
        /* A pulse's peak within half a second of its sending. */
        const long long k = t / second;
        if (t % second < second / 2 && k < MAX_PULSES && pulseSent[k] >= 0 && t > pulseSent[k] && fabsf(ir[i]) > pulsePeak[k])
        {
            pulsePeak[k] = fabsf(ir[i]);
            pulseAt[k] = t;
        }
        const float x = il[i];
        if (t >= warmupFrames && t < endFrames)
        {
            ++measured;
            const int quiet = fabsf(x) < 1e-6f && fabsf(previous1) < 1e-6f;
            if (quiet)
                ++quietSamples;
            const double residual = (double)x - coefficient * previous1 + previous2;
            const int glitch = fabs(residual) > 0.01;
            if (glitch)
            {
                ++glitchSamples;
                if (t - lastGlitch > (long long)(0.05 * rate))
                    ++events;
                lastGlitch = t;
            }
            if (quiet || glitch)
            {
                if (t - lastBad > (long long)(0.05 * rate))
                    badStart = t;
                lastBad = t;
                if (t - badStart + 1 > worstBad)
                {
                    worstBad = t - badStart + 1;
                    worstBadEnd = t;
                    worstBadEndTime = callbackTime + (double)i / rate;
                }
            }
        }
        previous2 = previous1;
        previous1 = x;
    }
    frame += n;
    if (frame >= endFrames)
        done = 1;
    return 0;
}

static int Compare(const void* a, const void* b)
{
    const long long x = *(const long long*)a, y = *(const long long*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv)
{
    if (argc < 7)
    {
        fprintf(stderr, "usage: jack-probe <warmup s> <measure s> <send L> <send R> <receive L> <receive R>\n");
        return 2;
    }
    const double warmup = atof(argv[1]), seconds = atof(argv[2]);
    client = jack_client_open("probe", JackNoStartServer, NULL);
    if (!client)
    {
        fprintf(stderr, "jack-probe: no JACK server\n");
        return 1;
    }
    rate = jack_get_sample_rate(client);
    omega = 2.0 * M_PI * 441.0 / rate;
    coefficient = 2.0 * cos(omega);
    warmupFrames = (long long)(warmup * rate);
    endFrames = warmupFrames + (long long)(seconds * rate);
    outL = jack_port_register(client, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outR = jack_port_register(client, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    inL = jack_port_register(client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inR = jack_port_register(client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (int i = 0; i < MAX_PULSES; ++i)
        pulseSent[i] = -1;
    jack_set_process_callback(client, Process, NULL);
    jack_set_xrun_callback(client, XRun, NULL);
    if (jack_activate(client))
        return 1;
    int connected = !jack_connect(client, "probe:out_l", argv[3]) + !jack_connect(client, "probe:out_r", argv[4]) +
                    !jack_connect(client, argv[5], "probe:in_l") + !jack_connect(client, argv[6], "probe:in_r");
    if (connected != 4)
        fprintf(stderr, "jack-probe: %d of 4 connections made\n", connected);
    while (!done)
        usleep(20000);
    jack_deactivate(client);
    /* Pulses sent inside the window and found above a quarter of their height. */
    long long latencies[MAX_PULSES];
    int count = 0;
    for (int k = 0; k < MAX_PULSES; ++k)
        if (pulseSent[k] >= warmupFrames && pulseSent[k] < endFrames - (long long)rate && pulsePeak[k] > 0.25f)
            latencies[count++] = pulseAt[k] - pulseSent[k];
    qsort(latencies, (size_t)count, sizeof(latencies[0]), Compare);
    const double minutes = (double)measured / rate / 60.0;
    printf("latency=%lld pulses=%d events=%lld per_minute=%.2f glitch_samples=%lld quiet_pct=%.2f connected=%d "
           "latency_min=%lld latency_max=%lld xruns=%lld worst_gap_s=%.3f worst_gap_end=%.6f\n",
           count ? latencies[count / 2] : -1LL, count, events, minutes > 0 ? (double)events / minutes : -1.0, glitchSamples,
           measured ? 100.0 * (double)quietSamples / (double)measured : 100.0, connected, count ? latencies[0] : -1LL,
           count ? latencies[count - 1] : -1LL, xruns, (double)worstBad / rate, worstBadEnd >= 0 ? worstBadEndTime : -1.0);
    jack_client_close(client);
    return 0;
}
