#pragma once

// A TCP port mapping on the internet gateway, held while it is wanted: made in the
// constructor, renewed while the receiver runs, removed in the destructor. The mapping has a
// finite lease, so a process that dies without removing it leaves no port open for good.
//
// The gateway is found by UPnP discovery, or, when a root description URL is given, read from
// that URL without any discovery (tests use a fake gateway on 127.0.0.1 this way).
//
// Thread rules: every call blocks for network round trips (discovery takes about 2 s) and
// belongs on a worker, never on the audio thread. One thread at a time. Not copyable.

#include <chrono>
#include <string>

namespace Velmo::Audio::DSP::Filters
{

class CUPnPPortMapping
{
public:
    // Lease of the mapping in seconds; it is renewed when half of it has passed.
    static constexpr int LeaseSeconds = 3600;

    CUPnPPortMapping(int port, const char* description, const char* gatewayUrl = nullptr);
    CUPnPPortMapping(const CUPnPPortMapping&) = delete;
    CUPnPPortMapping& operator=(const CUPnPPortMapping&) = delete;
    ~CUPnPPortMapping();

    bool IsMapped() const { return mapped; }
    // The gateway's external address after a successful mapping, else "".
    const std::string& GetExternalAddress() const { return externalAddress; }
    // Adds the mapping again (a new lease) when half the lease has passed since the last
    // add; does nothing when not mapped. Returns whether the mapping stands.
    bool RenewIfDue();
    // Adds the mapping again now.
    bool Renew();

    // The calls the mapping makes, with the port as text for both ends.
    static bool AddUPnPPortMapping(const char* gatewayUrl, const char* externalPort, const char* internalPort,
                                   const char* protocol, const char* description, int leaseSeconds,
                                   std::string* externalAddress);
    static bool DeleteUPnPPortMapping(const char* gatewayUrl, const char* externalPort, const char* protocol);

private:
    std::string port;
    std::string description;
    std::string gatewayUrl;
    std::string externalAddress;
    bool mapped = false;
    std::chrono::steady_clock::time_point lastAdd;
};

} // namespace Velmo::Audio::DSP::Filters
