/* A user-space stand-in for an internet path on 127.0.0.1 between a stream's sender and its
 * receiver, for TCP streams and for UDP ones alike, so that every tool of
 * compare-open-tools crosses the same path: the sender's bytes reach the receiver after a
 * one-way delay with a jitter (uniform in +-jitter, kept in order as a path mostly keeps
 * them), through a bandwidth cap for a while and an outage; what the receiver sends back
 * goes at once.
 *   TCP: one connection at a time (the next one once it closes). A capped or cut link holds
 *     the bytes (as TCP delivers them once the path carries them again), and the relay reads
 *     no more from the sender than it may soon forward, with a small receive buffer, so that
 *     the sender's socket fills as behind a real bottleneck.
 *   UDP: datagrams from the first peer that sends are relayed to the target, the target's
 *     go back to that peer. A cut link loses them; a capped one queues up to 50 ms of its
 *     rate and drops what comes beyond (a router's tail drop).
 * Usage: path-relay tcp|udp <listen port> <target port> <delay ms> <jitter ms> <cap bytes/s>
 *        <cap from s> <cap to s> <cut at s> <cut for s> [wait]
 * Times count from the start, or with "wait" from the SIGUSR1 that the caller sends when its
 * measurement begins (no cap nor cut before it); a cap of 0 or a cut of 0 s leaves that out. A
 * cap up to 1 is a share of the stream as it came over the second before the cap (a stream
 * sends what it sends: silent channels, coding, sample sizes differ); it prints "cap=<bytes/s>". On stdout it prints
 * "cut_end=<s>" (CLOCK_MONOTONIC) when the outage ends, and runs until killed. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define MAX_CHUNKS 65536
#define MAX_BYTES (1 << 16)

typedef struct
{
    double due;
    int size, sent;
    char* bytes;
} Chunk;

static Chunk chunks[MAX_CHUNKS];
static int head, count; /* ring of chunks waiting to go */
static long long queued;
static double start, delay, jitter, cap, capFrom, capTo, cutAt, cutFor, lastDue, credit, creditAt;
static int cutEndPrinted;
static volatile sig_atomic_t armed = 1, arming;

static void Arm(int signal)
{
    (void)signal;
    arming = 1;
}

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static double Since(void)
{
    if (arming)
    {
        arming = 0;
        armed = 1;
        start = Now();
    }
    return Now() - start;
}
static int Cut(double t) { return armed && cutFor > 0.0 && t >= cutAt && t < cutAt + cutFor; }
static double capShare;      /* a cap given as a share of the stream */
static long long relayed;    /* bytes forwarded so far */
static long long relayedBefore = -1;
static double Rate(double t)
{
    if (armed && capShare > 0.0 && cap <= 0.0 && t >= capFrom - 1.0)
    {
        /* The stream's rate over the second before the cap. */
        if (relayedBefore < 0)
            relayedBefore = relayed;
        else if (t >= capFrom)
        {
            cap = capShare * (double)(relayed - relayedBefore) / (t - (capFrom - 1.0));
            printf("cap=%.0f\n", cap);
            fflush(stdout);
        }
    }
    return armed && cap > 0.0 && t >= capFrom && t < capTo ? cap : 0.0;
}

static void NoteCutEnd(double t)
{
    if (armed && !cutEndPrinted && cutFor > 0.0 && t >= cutAt + cutFor)
    {
        cutEndPrinted = 1;
        printf("cut_end=%.6f\n", start + cutAt + cutFor);
        fflush(stdout);
    }
}

static void Push(const char* bytes, int size, double now)
{
    if (count == MAX_CHUNKS)
        return;
    double due = now + delay + jitter * (2.0 * drand48() - 1.0);
    if (due < lastDue)
        due = lastDue; /* in order */
    lastDue = due;
    Chunk* c = &chunks[(head + count) % MAX_CHUNKS];
    c->bytes = malloc((size_t)size);
    memcpy(c->bytes, bytes, (size_t)size);
    c->size = size;
    c->sent = 0;
    c->due = due;
    ++count;
    queued += size;
}

static void Pop(void)
{
    free(chunks[head].bytes);
    queued -= chunks[head].size - chunks[head].sent;
    head = (head + 1) % MAX_CHUNKS;
    --count;
}

static void Clear(void)
{
    while (count > 0)
        Pop();
    queued = 0;
}

static void Refill(double now)
{
    const double rate = Rate(now);
    if (rate > 0.0)
    {
        credit += (now - creditAt) * rate;
        const double most = rate * 0.002 > 1500.0 ? rate * 0.002 : 1500.0;
        if (credit > most)
            credit = most;
    }
    creditAt = now;
}

static struct sockaddr_in Loopback(int port)
{
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)port);
    return a;
}

static void RunTcp(int listenPort, int targetPort)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1, small = 8192;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    struct sockaddr_in a = Loopback(listenPort);
    if (bind(listener, (struct sockaddr*)&a, sizeof(a)) || listen(listener, 4))
    {
        perror("path-relay: listen");
        exit(1);
    }
    static char scratch[MAX_BYTES];
    for (;;)
    {
        struct pollfd p = {listener, POLLIN, 0};
        NoteCutEnd(Since());
        if (poll(&p, 1, 20) <= 0)
            continue;
        const int from = accept(listener, NULL, NULL);
        if (from < 0)
            continue;
        const int to = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in t = Loopback(targetPort);
        setsockopt(from, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        setsockopt(to, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        if (connect(to, (struct sockaddr*)&t, sizeof(t)))
        {
            close(from);
            close(to);
            continue;
        }
        int open = 1;
        lastDue = 0.0;
        credit = 0.0;
        creditAt = Since();
        while (open)
        {
            const double now = Since();
            NoteCutEnd(now);
            const double rate = Rate(now);
            /* A capped link reads a few ms of its rate ahead of what its delay holds. */
            const double ahead = rate * (delay + jitter + 0.005);
            const long long room = rate > 0.0 ? (long long)(ahead > 1500.0 ? ahead : 1500.0) : MAX_BYTES;
            struct pollfd fds[2] = {{from, (short)(queued < room ? POLLIN : 0), 0}, {to, POLLIN, 0}};
            poll(fds, 2, 1);
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            {
                const ssize_t got = read(from, scratch, (size_t)(room - queued));
                if (got <= 0)
                    open = 0;
                else
                    Push(scratch, (int)got, now);
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            {
                const ssize_t got = read(to, scratch, sizeof(scratch));
                if (got <= 0 || write(from, scratch, (size_t)got) != got)
                    open = 0;
            }
            Refill(now);
            while (open && !Cut(now) && count > 0 && chunks[head].due <= now && (rate <= 0.0 || credit >= 1.0))
            {
                Chunk* c = &chunks[head];
                int n = c->size - c->sent;
                if (rate > 0.0 && n > (int)credit)
                    n = (int)credit;
                const ssize_t put = write(to, c->bytes + c->sent, (size_t)n);
                if (put <= 0)
                {
                    open = 0;
                    break;
                }
                c->sent += (int)put;
                queued -= put;
                relayed += put;
                if (rate > 0.0)
                    credit -= (double)put;
                if (c->sent == c->size)
                    Pop(); /* what it subtracts (the unsent rest) is nothing */
            }
        }
        Clear();
        close(from);
        close(to);
    }
}

static void RunUdp(int listenPort, int targetPort)
{
    const int outer = socket(AF_INET, SOCK_DGRAM, 0), inner = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in a = Loopback(listenPort), target = Loopback(targetPort), peer;
    int havePeer = 0;
    if (bind(outer, (struct sockaddr*)&a, sizeof(a)))
    {
        perror("path-relay: bind");
        exit(1);
    }
    static char scratch[MAX_BYTES];
    creditAt = Since();
    for (;;)
    {
        const double now = Since();
        NoteCutEnd(now);
        struct pollfd fds[2] = {{outer, POLLIN, 0}, {inner, POLLIN, 0}};
        poll(fds, 2, 1);
        const double rate = Rate(now);
        if (fds[0].revents & POLLIN)
        {
            socklen_t length = sizeof(peer);
            const ssize_t got = recvfrom(outer, scratch, sizeof(scratch), 0, (struct sockaddr*)&peer, &length);
            havePeer = got >= 0 || havePeer;
            /* A router's queue: 50 ms of the rate, beyond what the delay holds. */
            const double held = rate * (delay + jitter + 0.05);
            const long long most = (long long)(held > 3000.0 ? held : 3000.0);
            if (got > 0 && !Cut(now) && (rate <= 0.0 || queued + got <= most))
                Push(scratch, (int)got, now);
        }
        if (fds[1].revents & POLLIN)
        {
            const ssize_t got = recv(inner, scratch, sizeof(scratch), 0);
            if (got > 0 && havePeer)
                sendto(outer, scratch, (size_t)got, 0, (struct sockaddr*)&peer, sizeof(peer));
        }
        Refill(now);
        while (count > 0 && chunks[head].due <= now)
        {
            Chunk* c = &chunks[head];
            if (rate > 0.0 && credit < (double)c->size)
                break;
            if (!Cut(now) && sendto(inner, c->bytes, (size_t)c->size, 0, (struct sockaddr*)&target, sizeof(target)) > 0)
                relayed += c->size;
            if (rate > 0.0)
                credit -= (double)c->size;
            Pop();
        }
    }
}

int main(int argc, char** argv)
{
    if (argc < 11)
    {
        fprintf(stderr, "usage: path-relay tcp|udp <listen port> <target port> <delay ms> <jitter ms> <cap bytes/s> "
                        "<cap from s> <cap to s> <cut at s> <cut for s>\n");
        return 2;
    }
    start = Now();
    srand48(7);
    delay = atof(argv[4]) * 1e-3;
    jitter = atof(argv[5]) * 1e-3;
    cap = atof(argv[6]);
    if (cap > 0.0 && cap <= 1.0)
    {
        capShare = cap;
        cap = 0.0;
    }
    capFrom = atof(argv[7]);
    capTo = atof(argv[8]);
    cutAt = atof(argv[9]);
    cutFor = atof(argv[10]);
    if (argc > 11 && !strcmp(argv[11], "wait"))
    {
        armed = 0;
        signal(SIGUSR1, Arm);
    }
    if (!strcmp(argv[1], "udp"))
        RunUdp(atoi(argv[2]), atoi(argv[3]));
    else
        RunTcp(atoi(argv[2]), atoi(argv[3]));
    return 0;
}
