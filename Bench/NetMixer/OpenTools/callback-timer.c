/* Loaded into a JACK client with LD_PRELOAD: times every run of the client's process callback
 * and keeps the figures of the window that starts CALLBACK_TIMER_SKIP seconds (default 0)
 * after the first run. A thread of its own writes them twice a second to
 * $CALLBACK_TIMER_DIR/<client name>.txt as one line:
 *   runs=<n> worst_us=<longest run> p999_us=<99.9th percentile> p99_us=<99th> period=<frames>
 *   sends=<n> send_worst_us=<longest> send_us=<total> worst_at_ns=<when the longest run began>
 * so that a client stopped by a signal still leaves its figures; the sends are the socket sends
 * (send, sendto, sendmsg, write) the callback made itself; worst_at_ns is on CLOCK_MONOTONIC, to
 * find that run in a trace taken with `perf record -k CLOCK_MONOTONIC`. The callback itself only
 * reads the clock and counts into a histogram of 1 us steps touched before the first run.
 * Build: cc -O2 -shared -fPIC -o callback-timer.so callback-timer.c -ldl -lpthread */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define BUCKETS 100000 /* 1 us each; longer runs count in the last */
#define MAX_CLIENTS 4

typedef struct
{
    JackProcessCallback callback;
    void* arg;
    char name[128];
    double skip;
    long long firstRun; /* ns, 0 before the first run */
    _Atomic unsigned int histogram[BUCKETS];
    _Atomic long long runs, worst, worstAt;
    _Atomic unsigned int period;
    _Atomic long long sends, sendWorst, sendTotal;
} Timed;

/* The client whose callback this thread runs now, if any. */
static __thread Timed* running;

static Timed clients[MAX_CLIENTS];
static atomic_int clientCount;
static pthread_once_t writerOnce = PTHREAD_ONCE_INIT;

static long long Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int Wrapped(jack_nframes_t n, void* user)
{
    Timed* timed = user;
    const long long start = Now();
    running = timed;
    const int result = timed->callback(n, timed->arg);
    running = NULL;
    const long long end = Now();
    if (timed->firstRun == 0)
        timed->firstRun = start;
    if ((double)(start - timed->firstRun) < timed->skip * 1e9)
        return result;
    const long long us = (end - start) / 1000;
    atomic_fetch_add_explicit(&timed->histogram[us < BUCKETS ? us : BUCKETS - 1], 1, memory_order_relaxed);
    atomic_fetch_add_explicit(&timed->runs, 1, memory_order_relaxed);
    if (end - start > atomic_load_explicit(&timed->worst, memory_order_relaxed))
    {
        atomic_store_explicit(&timed->worst, end - start, memory_order_relaxed);
        atomic_store_explicit(&timed->worstAt, start, memory_order_relaxed);
    }
    atomic_store_explicit(&timed->period, n, memory_order_relaxed);
    return result;
}

/* A send made by a callback, `ns` long. */
static void CountSend(Timed* timed, long long ns)
{
    if (timed->firstRun == 0 || (double)(Now() - timed->firstRun) < timed->skip * 1e9)
        return;
    atomic_fetch_add_explicit(&timed->sends, 1, memory_order_relaxed);
    atomic_fetch_add_explicit(&timed->sendTotal, ns, memory_order_relaxed);
    if (ns > atomic_load_explicit(&timed->sendWorst, memory_order_relaxed))
        atomic_store_explicit(&timed->sendWorst, ns, memory_order_relaxed);
}

#define TIMED_CALL(type, name, params, args)                                                        \
    type name params                                                                                \
    {                                                                                               \
        static type(*next) params;                                                                  \
        if (!next)                                                                                  \
            next = (type(*) params)dlsym(RTLD_NEXT, #name);                                         \
        Timed* timed = running;                                                                     \
        if (!timed)                                                                                 \
            return next args;                                                                       \
        const long long start = Now();                                                              \
        const type result = next args;                                                              \
        CountSend(timed, Now() - start);                                                            \
        return result;                                                                              \
    }

TIMED_CALL(ssize_t, send, (int fd, const void* data, size_t size, int flags), (fd, data, size, flags))
TIMED_CALL(ssize_t, sendto, (int fd, const void* data, size_t size, int flags, const struct sockaddr* to, socklen_t length),
           (fd, data, size, flags, to, length))
TIMED_CALL(ssize_t, sendmsg, (int fd, const struct msghdr* message, int flags), (fd, message, flags))
TIMED_CALL(ssize_t, write, (int fd, const void* data, size_t size), (fd, data, size))

static long long Percentile(Timed* timed, long long runs, double fraction)
{
    const long long wanted = (long long)((double)runs * fraction + 0.999999);
    long long sum = 0;
    for (int b = 0; b < BUCKETS; ++b)
        if ((sum += atomic_load_explicit(&timed->histogram[b], memory_order_relaxed)) >= wanted)
            return b + 1; /* the bucket's upper edge */
    return BUCKETS;
}

static void* Writer(void* unused)
{
    (void)unused;
    const char* folder = getenv("CALLBACK_TIMER_DIR");
    for (;;)
    {
        usleep(500000);
        for (int i = 0; i < atomic_load(&clientCount) && folder; ++i)
        {
            Timed* timed = &clients[i];
            const long long runs = atomic_load(&timed->runs);
            char path[512], temporary[520];
            snprintf(path, sizeof path, "%s/%s.txt", folder, timed->name);
            snprintf(temporary, sizeof temporary, "%s.tmp", path);
            FILE* file = fopen(temporary, "w");
            if (!file)
                continue;
            fprintf(file, "runs=%lld worst_us=%.1f p999_us=%lld p99_us=%lld period=%u sends=%lld send_worst_us=%.1f send_us=%.0f worst_at_ns=%lld\n",
                    runs, (double)atomic_load(&timed->worst) / 1000.0, runs ? Percentile(timed, runs, 0.999) : 0,
                    runs ? Percentile(timed, runs, 0.99) : 0, atomic_load(&timed->period), atomic_load(&timed->sends),
                    (double)atomic_load(&timed->sendWorst) / 1000.0, (double)atomic_load(&timed->sendTotal) / 1000.0,
                    atomic_load(&timed->worstAt));
            fclose(file);
            rename(temporary, path);
        }
    }
    return NULL;
}

static void StartWriter(void)
{
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    /* In the ordinary class, whatever the thread that registers the callback runs at: a writer
     * that inherited a real-time priority would hold the core from the clients it measures
     * (a file write every half second, a few hundred microseconds). */
    struct sched_param ordinary = {0};
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_OTHER);
    pthread_attr_setschedparam(&attributes, &ordinary);
    pthread_create(&thread, &attributes, Writer, NULL);
    pthread_attr_destroy(&attributes);
}

int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg)
{
    static int (*next)(jack_client_t*, JackProcessCallback, void*);
    if (!next)
        next = (int (*)(jack_client_t*, JackProcessCallback, void*))dlsym(RTLD_NEXT, "jack_set_process_callback");
    const int index = atomic_fetch_add(&clientCount, 1);
    if (index >= MAX_CLIENTS || !callback)
        return next(client, callback, arg);
    Timed* timed = &clients[index];
    /* Every page of the histogram touched now, not by the callback's first long run. */
    memset((void*)timed->histogram, 0, sizeof timed->histogram);
    timed->callback = callback;
    timed->arg = arg;
    snprintf(timed->name, sizeof timed->name, "%s", jack_get_client_name(client));
    timed->skip = getenv("CALLBACK_TIMER_SKIP") ? atof(getenv("CALLBACK_TIMER_SKIP")) : 0.0;
    pthread_once(&writerOnce, StartWriter);
    return next(client, Wrapped, timed);
}
