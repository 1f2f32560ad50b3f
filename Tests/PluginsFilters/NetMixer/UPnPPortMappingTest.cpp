/*
 * Tests a port mapping against a small HTTP server that plays an internet gateway on the loopback
 * address. The server runs on its own thread: it answers a GET with a device description and other
 * requests with a SOAP reply, and keeps the name and body of each SOAP call. A test points a
 * mapping at the server's URL, lets it make its calls and then compares the recorded calls with
 * what the mapping reports. The gateway has to outlive the mapping, because the removal is a
 * request too and is sent when the mapping is destroyed.
 */
#include "PluginsFilters/NetMixer/UPnPPortMapping.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Sockets/Socket.h"

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using namespace Platform::Sockets;

// An internet gateway on 127.0.0.1: serves its root description and answers the SOAP calls of
// the port mapping, recording each action with its body. No discovery traffic is involved:
// the mapping is pointed at the description URL.
class CFakeGateway
{
public:
    explicit CFakeGateway(bool refuseAdd = false) : refuseAdd(refuseAdd)
    {
        listener = OpenListener("127.0.0.1", 0, 5);
        port = GetLocalPort(listener);
        // Started in the body, not the initialiser list: by now the listener and port are set, and
        // the mutex and vectors declared after the thread are constructed.
        thread = std::thread([this] { Serve(); });
    }
    ~CFakeGateway()
    {
        // The order matters: the signal ends the wait in Serve, the join lets a running Answer
        // finish, and only then is the listener closed, so the thread never polls a closed handle.
        wake.Signal();
        thread.join();
        CloseSocket(listener);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/rootDesc.xml"; }
    std::vector<std::string> Actions()
    {
        // The server thread may be appending, so the caller gets a copy made under the lock.
        std::lock_guard<std::mutex> hold(mutex);
        return actions;
    }
    std::string LastBody(const std::string& action)
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Searches from the newest call back, so after a renewal the later body is found. The
        // decrement sits in the condition because the index is unsigned and could not go below
        // zero to end the loop.
        for (size_t i = actions.size(); i-- > 0;)
            if (actions[i] == action)
                return bodies[i];
        return "";
    }

private:
    void Serve()
    {
        // Bounded: a test makes a handful of requests.
        for (int request = 0; request < 64; ++request)
        {
            // A wake-up, an error or ten seconds without a connection ends the thread; later
            // requests then get no answer.
            if (PollRead(listener, 10000, &wake) != PollReady)
                return;
            const SocketHandle connection = Accept(listener);
            if (connection == InvalidSocket)
                continue;
            Answer(connection);
            ShutdownSocket(connection);
            CloseSocket(connection);
        }
    }

    // Handles one request per connection: reads it whole, records it if it is not a GET, and
    // replies. The path is not looked at, so the action name alone picks the SOAP reply.
    void Answer(SocketHandle connection)
    {
        CSocketStream stream(connection, 2000, 2000, &wake);
        std::string request;
        char piece[4096];
        size_t headerEnd = std::string::npos;
        size_t contentLength = 0;
        while (request.size() < 65536)
        {
            // A request can arrive in several pieces, so reading goes on until the headers and the
            // announced body are there. If the peer closes or the read fails first, what has
            // arrived is still answered.
            const int64_t got = stream.Read(piece, sizeof(piece));
            if (got <= 0)
                break;
            request.append(piece, size_t(got));
            if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos)
            {
                const size_t at = Find(request, "content-length:");
                // 15 is the length of "content-length:"; stoul skips the space after it and stops
                // at the line's end. Without the header the length stays 0, so a GET is complete
                // at its blank line.
                if (at != std::string::npos && at < headerEnd)
                    contentLength = size_t(std::stoul(request.substr(at + 15)));
            }
            if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + contentLength)
                break;
        }
        std::string body;
        if (request.rfind("GET ", 0) == 0)
            body = Description();
        else
        {
            // The action stands between '#' and the closing quote of the SOAPAction header:
            // "urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping" gives
            // AddPortMapping. Searching for the quote from the hash on passes over the opening
            // one.
            const size_t hash = request.find('#');
            const size_t end = request.find('"', hash);
            const std::string action = hash == std::string::npos ? "" : request.substr(hash + 1, end - hash - 1);
            {
                // Recorded before the reply is written, so a client that has its answer can count
                // on finding the call in Actions().
                std::lock_guard<std::mutex> hold(mutex);
                actions.push_back(action);
                bodies.push_back(headerEnd == std::string::npos ? "" : request.substr(headerEnd + 4));
            }
            body = Response(action);
        }
        // SOAP sends a fault with HTTP status 500, so the status follows from the body.
        const bool error = body.find("<errorCode>") != std::string::npos;
        const std::string reply = std::string(error ? "HTTP/1.1 500 Internal Server Error" : "HTTP/1.1 200 OK") +
                                  "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        stream.Write(reply.data(), int64_t(reply.size()));
    }

    static size_t Find(const std::string& text, const std::string& lowerNeedle)
    {
        // Header names are case-insensitive. Lowering byte by byte keeps the length, so the
        // position found also holds in the original text.
        std::string lower = text;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower.find(lowerNeedle);
    }

    std::string Description() const
    {
        // The control URLs below are relative to this base, which carries the port the system
        // picked.
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
        return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
               "<specVersion><major>1</major><minor>0</minor></specVersion><URLBase>" + base + "</URLBase>"
               "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
               "<friendlyName>Fake gateway</friendlyName><deviceList><device>"
               "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><serviceList><service>"
               "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
               "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/ctl/CmnIfCfg</controlURL>"
               "<eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
               "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
               "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
               "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL>"
               "<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
               "</device></deviceList></device></deviceList></device></root>";
    }

    std::string Response(const std::string& action) const
    {
        const std::string open = "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                 "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
        const std::string close = "</s:Body></s:Envelope>";
        if (action == "AddPortMapping" && refuseAdd)
            return open + "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                          "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>718</errorCode>"
                          "<errorDescription>ConflictInMappingEntry</errorDescription></UPnPError></detail></s:Fault>" +
                   close;
        if (action == "GetExternalIPAddress")
            return open + "<u:GetExternalIPAddressResponse xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
                          "<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress></u:GetExternalIPAddressResponse>" +
                   close;
        // Other actions succeed with an empty element named after them, such as
        // DeletePortMappingResponse.
        return open + "<u:" + action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"/>" + close;
    }

    bool refuseAdd;
    SocketHandle listener = InvalidSocket;
    int port = -1;
    CWakeSignal wake;
    std::thread thread;
    // Guards the two vectors below; refuseAdd and port need no lock, as they are not changed once
    // the thread runs.
    std::mutex mutex;
    std::vector<std::string> actions;
    // Parallel to actions: both grow under one lock, so an index names the same call in each.
    std::vector<std::string> bodies;
};

TEST(UPnPPortMapping, MapsWithAFiniteLeaseRenewsAndRemovesOnDestruction)
{
    CFakeGateway gateway;
    {
        CUPnPPortMapping mapping(8010, "QX Gainhall", gateway.Url().c_str());
        ASSERT_TRUE(mapping.IsMapped());
        EXPECT_EQ(mapping.GetExternalAddress(), "203.0.113.7");
        const std::string add = gateway.LastBody("AddPortMapping");
        EXPECT_NE(add.find("<NewExternalPort>8010</NewExternalPort>"), std::string::npos);
        EXPECT_NE(add.find("<NewInternalPort>8010</NewInternalPort>"), std::string::npos);
        EXPECT_NE(add.find("<NewProtocol>TCP</NewProtocol>"), std::string::npos);
        EXPECT_NE(add.find("<NewPortMappingDescription>QX Gainhall</NewPortMappingDescription>"), std::string::npos);
        EXPECT_NE(add.find("<NewLeaseDuration>3600</NewLeaseDuration>"), std::string::npos);

        EXPECT_TRUE(mapping.RenewIfDue()); // not due yet: no request
        // Only SOAP calls are counted, not the GET for the description: the mapping and the query
        // for the external address make two, and the forced renewal below adds two more.
        EXPECT_EQ(gateway.Actions().size(), 2u);
        EXPECT_TRUE(mapping.Renew());
        EXPECT_EQ(gateway.Actions().size(), 4u);
    }
    // The mapping's scope has ended, so its destructor has already sent the removal.
    const auto actions = gateway.Actions();
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), "DeletePortMapping");
    const std::string removed = gateway.LastBody("DeletePortMapping");
    EXPECT_NE(removed.find("<NewExternalPort>8010</NewExternalPort>"), std::string::npos);
}

TEST(UPnPPortMapping, RefusedMappingIsNotMappedAndRemovesNothing)
{
    // The gateway answers AddPortMapping with fault 718, a conflict with an existing entry. That
    // entry belongs to someone else, so the mapping must not delete it on destruction.
    CFakeGateway gateway(true);
    {
        CUPnPPortMapping mapping(8020, "QX Gainhall", gateway.Url().c_str());
        EXPECT_FALSE(mapping.IsMapped());
        EXPECT_EQ(mapping.GetExternalAddress(), "");
        EXPECT_FALSE(mapping.RenewIfDue());
    }
    for (const std::string& action : gateway.Actions())
        EXPECT_NE(action, "DeletePortMapping");
}

TEST(UPnPPortMapping, UnreachableGatewayFails)
{
    // Opening a listener on port 0 and closing it again yields a port number on which nothing
    // listens any more.
    const SocketHandle probe = OpenListener("127.0.0.1", 0, 1);
    const int port = GetLocalPort(probe);
    CloseSocket(probe);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/rootDesc.xml";
    CUPnPPortMapping mapping(8030, "QX Gainhall", url.c_str());
    EXPECT_FALSE(mapping.IsMapped());
}

} // namespace
} // namespace Velmo::Audio::DSP::Filters
