/*
 * Opens a TCP port on the local internet gateway through miniupnpc and keeps it open by renewing
 * its lease. Each add or delete builds its own CGateway, which finds the gateway anew and frees
 * what the library allocated, so no gateway state is kept between calls. The constructor makes the
 * first attempt through Renew, the owner is then expected to call RenewIfDue from time to time,
 * and the destructor asks for removal once a mapping was added. Discovery and the requests wait on
 * the network, so these calls can block for seconds.
 */
#include "PluginsFilters/NetMixer/UPnPPortMapping.h"

#include <cstdio>
#include <cstring>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{

// The gateway's control URLs, found by discovery or read from a given description URL, and
// freed on destruction.
class CGateway
{
public:
    explicit CGateway(const char* url)
    {
        // Discovery can end before the library fills these; zeroed, they hold null pointers
        // instead of indeterminate ones.
        std::memset(&urls, 0, sizeof(urls));
        std::memset(&data, 0, sizeof(data));
        std::snprintf(lanAddress, sizeof(lanAddress), "unset");
        if (url && *url)
        {
            valid = UPNP_GetIGDFromUrl(url, &urls, &data, lanAddress, sizeof(lanAddress)) > 0;
            haveUrls = valid;
            return;
        }
        int error = 0;
        // Waits up to 2000 ms for replies, over IPv4 and with a multicast time-to-live of 2.
        devices = upnpDiscover(2000, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (!devices)
            return;
        const int found = UPNP_GetValidIGD(devices, &urls, &data, lanAddress, sizeof(lanAddress));
        // A negative result counts as no gateway, yet its URLs are still released; pointers the
        // library never filled are null, and freeing those does nothing.
        haveUrls = found != 0;
        valid = found > 0;
    }
    ~CGateway()
    {
        if (haveUrls)
            FreeUPNPUrls(&urls);
        if (devices)
            freeUPNPDevlist(devices);
    }
    CGateway(const CGateway&) = delete;
    CGateway& operator=(const CGateway&) = delete;

    bool valid = false;
    bool haveUrls = false;
    UPNPDev* devices = nullptr;
    UPNPUrls urls;
    IGDdatas data;
    char lanAddress[64];
};

} // namespace

bool CUPnPPortMapping::AddUPnPPortMapping(const char* gatewayUrl, const char* externalPort, const char* internalPort,
                                          const char* protocol, const char* description, int leaseSeconds,
                                          std::string* externalAddress)
{
    CGateway gateway(gatewayUrl);
    if (!gateway.valid)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "port mapping: no internet gateway found");
        return false;
    }
    char lease[16];
    // The protocol takes the lease as text, and a lease of 0 would ask for a mapping without end,
    // so 0 and negative values become LeaseSeconds.
    std::snprintf(lease, sizeof(lease), "%d", leaseSeconds > 0 ? leaseSeconds : LeaseSeconds);
    const int result = UPNP_AddPortMapping(gateway.urls.controlURL, gateway.data.first.servicetype, externalPort,
                                           internalPort, gateway.lanAddress, description, protocol, nullptr, lease);
    if (result != UPNPCOMMAND_SUCCESS)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "port mapping of %s refused: %s", externalPort,
                                     strupnperror(result));
        return false;
    }
    // The mapping already stands here, so a failed address query leaves the caller's string
    // untouched and the result true.
    if (externalAddress)
    {
        char address[40] = {};
        if (UPNP_GetExternalIPAddress(gateway.urls.controlURL, gateway.data.first.servicetype, address) ==
            UPNPCOMMAND_SUCCESS)
        {
            address[sizeof(address) - 1] = 0;
            *externalAddress = address;
        }
    }
    return true;
}

bool CUPnPPortMapping::DeleteUPnPPortMapping(const char* gatewayUrl, const char* externalPort, const char* protocol)
{
    CGateway gateway(gatewayUrl);
    if (!gateway.valid)
        return false;
    return UPNP_DeletePortMapping(gateway.urls.controlURL, gateway.data.first.servicetype, externalPort, protocol,
                                  nullptr) == UPNPCOMMAND_SUCCESS;
}

CUPnPPortMapping::CUPnPPortMapping(int port, const char* description, const char* gatewayUrl)
    : port(std::to_string(port)), description(description ? description : ""), gatewayUrl(gatewayUrl ? gatewayUrl : "")
{
    Renew();
}

CUPnPPortMapping::~CUPnPPortMapping()
{
    if (mapped)
        DeleteUPnPPortMapping(gatewayUrl.c_str(), port.c_str(), "TCP");
}

bool CUPnPPortMapping::Renew()
{
    std::string address;
    const bool added = AddUPnPPortMapping(gatewayUrl.c_str(), port.c_str(), port.c_str(), "TCP", description.c_str(),
                                          LeaseSeconds, &address);
    // Stamped after failures too, so once mapped, a refused renewal is tried again half a lease
    // later and not on every RenewIfDue call.
    lastAdd = std::chrono::steady_clock::now();
    if (added)
    {
        // Stays set when a later renewal fails, since the earlier lease may still be running and
        // the destructor should then remove it.
        mapped = true;
        if (!address.empty())
            externalAddress = address;
    }
    return added;
}

bool CUPnPPortMapping::RenewIfDue()
{
    // A first attempt that failed is not repeated from here; only a direct call to Renew tries
    // again.
    if (!mapped)
        return false;
    if (std::chrono::steady_clock::now() - lastAdd < std::chrono::seconds(LeaseSeconds / 2))
        return true;
    return Renew();
}

} // namespace Velmo::Audio::DSP::Filters
