/*
 * Runs a URL-fetching action against HTTP and HTTPS servers living in the same process, and checks
 * what it writes into model objects, files and the diagnostic log. The fixture generates its own
 * certificates, starts the servers, wires the action to capture objects and counts its
 * running-state changes. In threaded runs a test calls Execute and then pumps a manual invoker
 * until the action is at rest; unthreaded runs are finished when Execute returns. Trusted CAs, the
 * body cap and the diagnostic log are set through static or global functions, so whoever changes
 * one puts it back. The quota tests load real model files instead of using the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "ActionTestModel.h"
#include "Support/FunctionCommand.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/AppEngine/Actions/CustomActionWrapper.h"
#include "Velmo/AppEngine/Actions/LoadURLAction.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace
{

using namespace Velmo;
using AppEngine::ModelActions::CLoadURLAction;

// A certificate and its key, made here: a CA (self-signed) or a server certificate for
// 127.0.0.1 signed by a CA.
struct SCertificate
{
    // Both handles are owned here. The struct is handed around in a unique_ptr because a
    // member-wise copy would free the same handles twice.
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    // OpenSSL's free functions accept null, so a half-filled struct can be destroyed too.
    ~SCertificate()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    // Writes the certificate into a memory BIO and returns the PEM text. The key is not part of
    // it, which is enough for a list of trusted CAs.
    std::string Pem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // BIO_get_mem_data only lends a pointer into the BIO's buffer, so the text is copied
        // before BIO_free releases it.
        std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return text;
    }
};

// Builds one extension from OpenSSL's configuration syntax, such as "critical,CA:TRUE", and
// appends it. The context carries issuer and subject for extension types that derive their value
// from them.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // Position -1 appends. X509_add_ext stores a copy, so the local extension still has to be
    // freed here.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// `issuer` null makes a self-signed CA.
std::unique_ptr<SCertificate> MakeCertificate(const char* commonName, const SCertificate* issuer)
{
    auto result = std::make_unique<SCertificate>();
    result->key = EVP_EC_gen("P-256");
    X509* certificate = result->certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    // Shared by every call in the process, so two certificates never carry the same serial number,
    // even when their issuers have equal names.
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    // Valid from one hour ago to one hour ahead, in seconds. The start in the past keeps the
    // certificate from counting as not yet valid at the moment it is made.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, result->key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    // A self-signed certificate is its own signer. Its subject name must therefore be filled in
    // before this point, because the next line copies that name as the issuer.
    X509* signer = issuer != nullptr ? issuer->certificate : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    if (issuer == nullptr)
    {
        // Chain verification accepts a certificate as an issuer on the strength of these two
        // extensions: it must be marked as a CA and be allowed to sign certificates.
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    else
    {
        // The client connects by address, so the host check needs an entry of type IP; a DNS entry
        // with the same text would not match.
        AddExtension(certificate, signer, NID_subject_alt_name, "IP:127.0.0.1");
        AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers all the fields and extensions set above; a
    // later change would invalidate it.
    X509_sign(certificate, issuer != nullptr ? issuer->key : result->key, EVP_sha256());
    return result;
}

// The three servers every test talks to: plain HTTP, HTTPS with a certificate of the trusted
// test CA, HTTPS with one of an unknown CA. Each serves the same routes.
class CTestServers
{
public:
    // Registers the routes, binds and starts one server after another. The members are initialised
    // in the order of their declaration, so each CA exists before the certificate it signs, and
    // the certificates exist before the TLS servers that use them.
    CTestServers()
        : ca(MakeCertificate("Velmo Test CA", nullptr)), good(MakeCertificate("127.0.0.1", ca.get())),
          strangerCa(MakeCertificate("Stranger CA", nullptr)), bad(MakeCertificate("127.0.0.1", strangerCa.get())),
          plain(std::make_unique<httplib::Server>()),
          secure(std::make_unique<httplib::SSLServer>(good->certificate, good->key)),
          untrusted(std::make_unique<httplib::SSLServer>(bad->certificate, bad->key))
    {
        // The order of this list decides the index in `ports`: 0 plain, 1 trusted TLS, 2 untrusted
        // TLS. Http, Https and Untrusted rely on it.
        for (httplib::Server* server : {plain.get(), static_cast<httplib::Server*>(secure.get()),
                                        static_cast<httplib::Server*>(untrusted.get())})
        {
            Routes(*server);
            // Binding happens on this thread, before listening starts, so the port chosen by the
            // system is known as soon as the constructor goes on.
            const int port = server->bind_to_any_port("127.0.0.1");
            ports.push_back(port);
            // The pointer is captured by value because the loop variable is gone by the time the
            // thread uses it.
            threads.emplace_back([server] { server->listen_after_bind(); });
            // Waits up to about five seconds for the accept loop, so the first request or an early
            // stop() does not meet a server that has not started.
            for (int i = 0; i < 5000 && !server->is_running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Every thread has to be joined before the vector is destroyed, since destroying a joinable
    // std::thread ends the program.
    ~CTestServers()
    {
        // Set before the servers are stopped, so a /slow response still being streamed finishes at
        // its next step and does not hold up the join.
        stopping = true;
        plain->stop();
        secure->stop();
        untrusted->stop();
        for (std::thread& thread : threads)
            thread.join();
    }

    std::string Http(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(ports[0]) + path; }
    std::string Https(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(ports[1]) + path; }
    std::string Untrusted(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(ports[2]) + path;
    }

    // Declaration order matters: `good` is signed with `ca` and `bad` with `strangerCa`, so each
    // issuer must stand before its certificate.
    std::unique_ptr<SCertificate> ca, good, strangerCa, bad;
    // Written by the destructor and read on server threads, hence atomic.
    std::atomic<bool> stopping{false};
    // Counts the /slow bytes of all servers and requests together and is never reset. A test has
    // to compare it with an earlier reading, not with zero.
    std::atomic<int> slowChunks{0};

private:
    // Called before the server listens, so no request can arrive while the handlers are still
    // being added.
    void Routes(httplib::Server& server)
    {
        server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Test", "yes");
            response.set_content("hello", "text/plain");
        });
        server.Get("/latin1", [](const httplib::Request&, httplib::Response& response) {
            // The byte E9 is "é" in Latin-1 but is not valid UTF-8 when followed by "!". The tests
            // expect U+FFFD in its place.
            response.set_content("caf\xe9!", "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("no such page", "text/plain");
        });
        // Counts down by redirects: /hop/2 leads to /hop/1, then to /hop/0, which answers. The
        // number in the path is thus the number of redirects a client must follow.
        server.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const int left = std::stoi(request.matches[1]);
            if (left == 0)
                response.set_content("arrived", "text/plain");
            else
                response.set_redirect("/hop/" + std::to_string(left - 1));
        });
        server.Get("/relative", [](const httplib::Request&, httplib::Response& response) {
            // There is no leading slash, so the client has to resolve the target against the
            // request's own path: /relative becomes /hop/0.
            response.set_redirect("hop/0");
        });
        // Points to the plain server whichever server is asked. Over HTTPS this makes a redirect
        // that drops the encryption.
        server.Get("/to-plain", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(Http("/text"));
        });
        // Streams a byte every few milliseconds until the client goes (bounded).
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            // The library calls this provider again and again until done() is called or it returns
            // false.
            response.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
                // The limit counts over the life of the object. At 2 ms or more a byte, 4000 bytes
                // give all slow transfers together at least eight seconds.
                if (stopping || slowChunks > 4000)
                {
                    sink.done();
                    return true;
                }
                ++slowChunks;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // A failed write, as when the client has gone, returns false and so ends the
                // stream.
                return sink.write("x", 1);
            });
        });
        // <n> bytes, announced or in chunks of 4 KiB.
        server.Get(R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            // set_content knows the whole size, so the response carries a Content-Length and a
            // client can judge it before reading the body.
            response.set_content(std::string(std::stoul(request.matches[1]), 'd'), "application/octet-stream");
        });
        server.Get(R"(/chunked/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const std::size_t size = std::stoul(request.matches[1]);
            // No length is sent here; a client learns the size by counting what arrives.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [size](std::size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= size)
                                                      {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      // The last chunk is cut to fit. For 5000 bytes the
                                                      // chunks are 4096 and 904, then the offset reaches
                                                      // the size and the stream is done.
                                                      const std::string chunk(std::min<std::size_t>(4096, size - offset), 'c');
                                                      return sink.write(chunk.data(), chunk.size());
                                                  });
        });
        // 1 MiB in 16 KiB chunks, announced or not.
        for (const bool announced : {false, true})
            server.Get(announced ? "/big-announced" : "/big",
                       [announced](const httplib::Request&, httplib::Response& response) {
                           // The size divides evenly, 64 chunks of 16384 bytes making 1048576, so
                           // no chunk needs cutting.
                           const auto provider = [](std::size_t offset, httplib::DataSink& sink) {
                               if (offset >= (1u << 20))
                               {
                                   sink.done();
                                   return true;
                               }
                               const std::string chunk(16384, 'b');
                               return sink.write(chunk.data(), chunk.size());
                           };
                           // With a known length the library stops asking once that many bytes are
                           // sent, so this provider needs no done().
                           if (announced)
                               response.set_content_provider(
                                   1u << 20, "application/octet-stream",
                                   [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                       const std::string chunk(16384, 'b');
                                       return offset < (1u << 20) && sink.write(chunk.data(), chunk.size());
                                   });
                           else
                               response.set_chunked_content_provider("application/octet-stream", provider);
                       });
    }

    std::unique_ptr<httplib::Server> plain;
    std::unique_ptr<httplib::SSLServer> secure, untrusted;
    std::vector<int> ports;
    std::vector<std::thread> threads;
};

// The action connected to test-owned objects through its wrapper, with the model's thread
// played by a manual invoker.
class LoadURLAction : public Tests::CTemporaryHomeTest
{
protected:
    // The base class goes first because `home` is used below. The action itself is not made here:
    // each test calls Make with its own attributes.
    void SetUp() override
    {
        CTemporaryHomeTest::SetUp();
        // Only the first CA becomes trusted, which leaves the third server's certificate without a
        // known issuer. The setting outlives the fixture, so the previous value is kept for
        // TearDown.
        previousCAs = CLoadURLAction::SetExtraCACertificates(servers.ca->Pem());
        model.invoker = &invoker;
        model.skinPath = home / "skin.xml";
        urlString = &model.AddString("url");
        bodyString = &model.AddString("body");
        headersString = &model.AddString("headers");
        finalString = &model.AddString("final");
        pathString = &model.AddString("file");
        statusParam = &model.AddParam("status");
        progressParam = &model.AddParam("progress");
        maxParam = &model.AddParam("max");
        cancel = &model.AddEvent("cancel");
        // These stand in for the model's own capture actions and merely count, so a test can see
        // whether each begin got its end.
        model.AddAction("gui.BeginCapture", guiBegin);
        model.AddAction("gui.EndCapture", guiEnd);
    }
    // The action is disconnected and destroyed while the model objects, the invoker and the
    // servers it may still be using are alive. A test that never called Make has no wrapper.
    void TearDown() override
    {
        if (wrapper)
            wrapper->Disconnect();
        wrapper.reset();
        CLoadURLAction::SetExtraCACertificates(previousCAs);
        CTemporaryHomeTest::TearDown();
    }

    // Makes and connects the action with every object id set. `extra` adds attributes in the same
    // name=value form, separated by single spaces. It returns void because the ASSERT macros
    // require that.
    void Make(const std::string& extra = "")
    {
        Containers::CNamedAttributes attributes;
        const std::string text = "url_string_id=url response_body_string_id=body response_headers_string_id=headers "
                                 "response_status_param_id=status response_url_string_id=final "
                                 "response_file_path_id=file cancel_event_id=cancel progress_param_id=progress "
                                 "max_progress_param_id=max " +
                                 extra;
        std::size_t start = 0;
        while (start < text.size())
        {
            // Each token runs to the next space. "url_string_id=url" is then split at the first
            // "=" into the name url_string_id and the value url.
            std::size_t end = text.find(' ', start);
            // The last token has no space after it and ends with the text.
            if (end == std::string::npos)
                end = text.size();
            const std::string pair = text.substr(start, end - start);
            const std::size_t equal = pair.find('=');
            // A token without "=", such as the empty one between two spaces, is skipped.
            if (equal != std::string::npos)
                attributes.SetValue(pair.substr(0, equal).c_str(), pair.substr(equal + 1).c_str());
            start = end + 1;
        }
        AppEngine::ModelActions::CLoadURLActionFactory factory;
        auto* action = factory.CreateAction(attributes);
        ASSERT_NE(action, nullptr);
        wrapper = std::make_unique<AppEngine::CCustomActionWrapper>(action);
        ASSERT_TRUE(action->Connect(model));
        // Added after Connect, so the counter covers the runs a test starts and not the wiring.
        wrapper->GetRunningChangedEvent().AddListener(runningWatch);
    }

    // Pumps the model's thread until the action stops running (bounded).
    bool Settle()
    {
        // The worker's results reach the model as calls queued in the invoker, so the action
        // cannot come to rest unless they are run here. The bound turns a run that never ends into
        // a failed test instead of a hang.
        for (int i = 0; i < 2000 && wrapper->IsRunning(); ++i)
        {
            invoker.WaitForPending(1, 10);
            invoker.RunPending();
        }
        return !wrapper->IsRunning();
    }
    // Runs a fetch of `url` to its end; the status it published.
    int Fetch(const std::string& url)
    {
        // An earlier run may still be active here; SlowTransfersStopped uses that to replace one
        // transfer by another.
        urlString->SetValue(url.c_str());
        wrapper->Execute();
        EXPECT_TRUE(Settle()) << url;
        return static_cast<int>(statusParam->GetValue());
    }
    // States what must hold after any run, whether it succeeded, failed or was stopped: not
    // running, no capture left open on an output object, and as many gui ends as begins.
    void ExpectSettled(const std::string& what)
    {
        EXPECT_FALSE(wrapper->IsRunning()) << what;
        // Strings and parameters have different types; the casts to their common interface let one
        // list hold both.
        for (auto* object : {static_cast<Core::IConstCapture*>(bodyString), static_cast<Core::IConstCapture*>(headersString),
                             static_cast<Core::IConstCapture*>(finalString), static_cast<Core::IConstCapture*>(statusParam),
                             static_cast<Core::IConstCapture*>(progressParam), static_cast<Core::IConstCapture*>(maxParam)})
            EXPECT_FALSE(object->IsCapturing()) << what;
        EXPECT_EQ(guiBeginRuns, guiEndRuns) << what;
    }
    std::string Body() const { return bodyString->GetValue(); }

    // Declared first and so destroyed last: the servers are still there while everything that may
    // talk to them goes away.
    CTestServers servers;
    std::string previousCAs;
    Tests::CManualThreadInvoker invoker;
    Tests::SFakeModelConnect model;
    // Set in SetUp from references the model returns; the fixture does not delete them.
    DataModel::Objects::CCaptureString *urlString, *bodyString, *headersString, *finalString, *pathString;
    DataModel::Objects::CCaptureParam *statusParam, *progressParam, *maxParam;
    Core::CEventProvider* cancel;
    int guiBeginRuns = 0, guiEndRuns = 0, runningChanges = 0;
    // The commands stand before the CAction objects because those take their addresses.
    Tests::CFunctionCommand guiBeginCommand{[this] { ++guiBeginRuns; }};
    Tests::CFunctionCommand guiEndCommand{[this] { ++guiEndRuns; }};
    DataModel::Objects::CAction guiBegin{&guiBeginCommand, 0};
    DataModel::Objects::CAction guiEnd{&guiEndCommand, 0};
    Tests::CFunctionCommand runningWatch{[this] { ++runningChanges; }};
    std::unique_ptr<AppEngine::CCustomActionWrapper> wrapper;
};

// Plain and TLS fetches, the refused certificate, HTTP errors, text repair and redirects, all
// threaded: the objects each path leaves and the running state back at rest.
TEST_F(LoadURLAction, FetchesAndTheirResults)
{
    Make();
    struct SCase
    {
        std::string url;
        // The server's own code when a response was accepted, or 1 when the fetch failed without a
        // usable one.
        int status;
        const char* body;
        // The address the result came from, after redirects. When the fetch fails it is the
        // address first asked for, not the last hop reached.
        std::string final;
    };
    const SCase cases[] = {
        {servers.Http("/text"), 200, "hello", servers.Http("/text")},
        {servers.Https("/text"), 200, "hello", servers.Https("/text")},
        {servers.Untrusted("/text"), 1, "", servers.Untrusted("/text")},
        {servers.Http("/missing"), 404, "no such page", servers.Http("/missing")},
        {servers.Http("/latin1"), 200, "caf\xef\xbf\xbd!", servers.Http("/latin1")},
        {servers.Https("/hop/5"), 200, "arrived", servers.Https("/hop/0")},
        {servers.Http("/hop/6"), 1, "", servers.Http("/hop/6")},
        {servers.Http("/relative"), 200, "arrived", servers.Http("/hop/0")},
        {servers.Https("/to-plain"), 1, "", servers.Https("/to-plain")},
        // No scheme: taken as https, which the plain server cannot speak.
        {servers.Http("/text").substr(7), 1, "", "https://" + servers.Http("/text").substr(7)},
        {"http://[::1", 1, "", "http://[::1"},
    };
    int runs = 0;
    for (const SCase& c : cases)
    {
        // Leftover text in the body makes the empty results meaningful: a failed fetch must clear
        // the string, not just leave it alone.
        bodyString->SetValue("stale");
        EXPECT_EQ(Fetch(c.url), c.status) << c.url;
        ++runs;
        EXPECT_EQ(Body(), c.body) << c.url;
        EXPECT_EQ(std::string(finalString->GetValue()), c.final) << c.url;
        ExpectSettled(c.url);
    }
    // Each run switches the running state on and off once, so the eleven rows give 22 changes and
    // eleven gui begins.
    EXPECT_EQ(runningChanges, 2 * runs);
    EXPECT_EQ(guiBeginRuns, runs);

    // Comes after the counters are checked, because this further fetch would raise them.
    Fetch(servers.Http("/text"));
    // Headers are published as name=value, each ended by CR LF.
    EXPECT_NE(std::string(headersString->GetValue()).find("X-Test=yes\r\n"), std::string::npos);
    // Both values are byte counts: "hello" has five bytes, and the progress ends at its maximum.
    EXPECT_EQ(progressParam->GetValue(), 5);
    EXPECT_EQ(maxParam->GetValue(), 5);
}

TEST_F(LoadURLAction, UnthreadedRunsWithinExecute)
{
    Make("threaded=false track_undo=false");
    // An unthreaded action offers no completion event, as its work is over when Execute returns.
    EXPECT_EQ(wrapper->GetCustomAction()->GetCompletionEvent(), nullptr);
    urlString->SetValue(servers.Https("/text").c_str());
    wrapper->Execute();
    EXPECT_EQ(statusParam->GetValue(), 200);
    EXPECT_EQ(Body(), "hello");
    // Nothing was queued for the model's thread, and the results above were there without pumping
    // the invoker.
    EXPECT_EQ(invoker.GetPendingCount(), 0);
    // With track_undo=false the run is not wrapped in the gui capture actions.
    EXPECT_EQ(guiBeginRuns, 0);
    ExpectSettled("unthreaded");
}

// A threaded Execute that starts nothing (no URL text) still completes, once.
TEST_F(LoadURLAction, ARunThatStartsNothingStillCompletes)
{
    Make();
    urlString->SetValue("");
    wrapper->Execute();
    wrapper->Execute();
    EXPECT_FALSE(wrapper->IsRunning());
    // Two runs with two changes each. Both finish inside Execute, since the invoker is never
    // pumped here.
    EXPECT_EQ(runningChanges, 4);
    EXPECT_EQ(invoker.GetPendingCount(), 0);
    ExpectSettled("empty address");
}

// A body above the cap is refused, announced or not, and nothing of it stays.
TEST_F(LoadURLAction, BodyAboveTheCapIsRefused)
{
    // 64 KiB is a sixteenth of the 1 MiB body both routes send. The call returns the old cap,
    // which is needed to undo the change.
    const std::uint64_t previous = CLoadURLAction::SetMaxBodySize(64 * 1024);
    Make();
    for (const char* path : {"/big", "/big-announced"})
    {
        EXPECT_EQ(Fetch(servers.Http(path)), 1) << path;
        EXPECT_EQ(Body(), "") << path;
        ExpectSettled(path);
    }
    // Restored before the last fetch, which shows that the same body passes under the normal cap,
    // and also for the sake of later tests.
    CLoadURLAction::SetMaxBodySize(previous);
    EXPECT_EQ(Fetch(servers.Http("/big")), 200);
    EXPECT_EQ(Body().size(), 1u << 20);
}

// A new Execute stops a slow transfer; the cancel event stops one too; every run completes
// once, and Disconnect in the middle of a run settles it.
TEST_F(LoadURLAction, SlowTransfersStopped)
{
    Make();
    // Starts a transfer and returns once at least three more bytes were streamed, so the caller
    // interrupts one that is really under way. The invoker is not pumped meanwhile.
    const auto startSlow = [this] {
        urlString->SetValue(servers.Http("/slow").c_str());
        const int before = servers.slowChunks;
        wrapper->Execute();
        for (int i = 0; i < 2000 && servers.slowChunks < before + 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(wrapper->IsRunning());
    };
    startSlow();
    EXPECT_EQ(Fetch(servers.Http("/text")), 200);
    // The body must be exactly "hello": neither bytes nor a late result of the abandoned transfer
    // may show up in it.
    EXPECT_EQ(Body(), "hello");
    ExpectSettled("new execute");

    startSlow();
    cancel->Notify();
    EXPECT_TRUE(Settle());
    EXPECT_EQ(statusParam->GetValue(), 1);
    ExpectSettled("cancel event");

    startSlow();
    // There is no Settle after this, so Disconnect itself must publish the failure and close the
    // captures. TearDown calls it a second time, which must do no harm.
    wrapper->Disconnect();
    EXPECT_EQ(statusParam->GetValue(), 1);
    ExpectSettled("disconnect");
    // Every start needs its matching stop; an odd count would mean that one was lost or reported
    // twice.
    EXPECT_EQ(runningChanges % 2, 0);
}

// Downloads land whole, only inside the user's folders, and only after a 2xx response.
TEST_F(LoadURLAction, DownloadsStayInsideTheUsersFolders)
{
    Make();
    char* documents = nullptr;
    ASSERT_TRUE(System::GetUserDocumentsFolderPath(nullptr, documents, true));
    const std::string inside = std::string(documents) + "/page.txt";
    // The path was allocated by the call and belongs to the caller.
    delete[] documents;
    Tests::CTemporaryFolder elsewhere;
    const std::string outside = elsewhere / "page.txt";
    // The link lies in the allowed folder but leads to a file outside it that does not exist yet.
    // A check on the path's text alone would let it through.
    std::filesystem::create_symlink(outside, std::filesystem::path(inside).parent_path() / "link.txt");
    // A file that cannot be opened reads as empty, so an expected "" also covers a file that was
    // never made.
    const auto content = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string link = std::filesystem::path(inside).parent_path() / "link.txt";
    struct SCase
    {
        // `checked` is the file to read afterwards. It differs from `path` where a wrong write
        // would land elsewhere, as with the link.
        std::string path, url, checked, expected;
    };
    // The rows share one folder and run in order: the first leaves "hello" in page.txt, and the
    // later rows that check this file count on it.
    const SCase cases[] = {
        {inside, servers.Http("/text"), inside, "hello"},
        {inside, servers.Http("/missing"), inside, "hello"}, // an error page replaces nothing
        {outside, servers.Http("/text"), outside, ""},
        {link, servers.Http("/text"), outside, ""},
        {"relative.txt", servers.Http("/latin1"), inside, "hello"},
    };
    for (const SCase& c : cases)
    {
        pathString->SetValue(c.path.c_str());
        Fetch(c.url);
        EXPECT_EQ(content(c.checked), c.expected) << c.path << " " << c.url;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
}

// Downloads a skin makes are charged to the skin's quota, with what its data folder holds: one
// that would pass it is refused whole (announced or found out mid-stream), leaving nothing; a
// repeat replaces without taking more, a smaller file gives back, and a later load of the skin
// still counts what it downloaded.
class LoadURLQuota : public Tests::CTemporaryHomeTest
{
};

TEST_F(LoadURLQuota, DownloadsChargeTheSkinsQuota)
{
    CTestServers servers;
    CoreUtilities::CMemMessageLog diagnostics;
    // The log is a local object, so it has to be detached again before the test ends.
    CoreUtilities::SetDiagnosticLog(&diagnostics);
    char* documentsText = nullptr;
    ASSERT_TRUE(System::GetUserDocumentsFolderPath(nullptr, documentsText, true));
    const std::filesystem::path documents(documentsText);
    delete[] documentsText;
    const std::string skin = home / "skin.model";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded. With threaded='false' each Execute below is finished when it returns.
    std::ofstream(skin) << "<MODEL><STRING id='u'/><STRING id='f'/><PARAM id='s' max='1000'/>"
                           "<ACTION type='LoadURL' id='load' url_string_id='u' response_file_path_id='f' "
                           "response_status_param_id='s' threaded='false'/></MODEL>";
    // The skin's data folder already holds all but 64 KiB of the quota (a sparse file).
    const std::string data = AppEngine::GetSkinDataFolder(skin, true);
    ASSERT_FALSE(data.empty());
    std::ofstream(data + "/filler");
    // Growing the file by its size alone leaves 65536 bytes of quota without writing the rest.
    std::filesystem::resize_file(data + "/filler", AppEngine::SkinDataQuotaBytes - (64 << 10));
    // A file of the user's own, which the skin never replaces.
    std::ofstream(documents / "own.bin") << std::string(32 << 10, 'u');

    struct SCase
    {
        const char* file;
        const char* route;
        int kib;
        // Whether the download is expected to be accepted; a refused one must leave the target as
        // it was.
        bool written;
    };
    // When a file is replaced, its old size is credited first. That is why 40 KiB fit again for
    // a.bin with 8 KiB left, and why shrinking it to 20 KiB raises the rest to 28.
    const SCase firstLoad[] = {
        {"a.bin", "/bytes/", 40, true},    // 24 KiB left
        {"b.bin", "/chunked/", 16, true},  // 8 KiB left
        {"c.bin", "/chunked/", 12, false}, // found out mid-stream
        {"c.bin", "/bytes/", 12, false},   // announced: refused before the body
        {"a.bin", "/bytes/", 40, true},    // a repeat takes nothing more
        {"a.bin", "/chunked/", 20, true},  // 28 KiB left
        {"c.bin", "/bytes/", 12, true},    // 16 KiB left
        {"f.bin", "/bytes/", 4, true},     // 12 KiB left
    };
    // Starts with the 12 KiB the first load left: 16 are refused, exactly 12 are accepted, and
    // then even 1 is too much.
    const SCase secondLoad[] = {
        {"d.bin", "/bytes/", 16, false},
        {"d.bin", "/chunked/", 12, true},
        {"e.bin", "/bytes/", 1, false},
    };
    // Each call builds a new model from the same skin file, so the second call can pass only if
    // the charges outlive the first model.
    const auto run = [&](const SCase* cases, std::size_t count)
    {
        Tests::SActionTestModel m;
        ASSERT_TRUE(m.BuildFile(skin)) << m.Messages();
        for (const SCase* c = cases; c != cases + count; ++c)
        {
            const std::string what = std::string(c->file) + " " + c->route + std::to_string(c->kib);
            const std::filesystem::path target = documents / c->file;
            const auto sizeBefore = std::filesystem::exists(target) ? std::filesystem::file_size(target) : 0;
            const std::size_t linesBefore = diagnostics.GetEntries().size();
            // Sizes are given in KiB and requested in bytes: 40 becomes /bytes/40960.
            m.String("u")->SetValue(servers.Http(c->route + std::to_string(c->kib << 10)).c_str());
            m.String("f")->SetValue(target.c_str());
            m.Action("load")->Execute();
            EXPECT_EQ(std::filesystem::exists(target) ? std::filesystem::file_size(target) : 0,
                      c->written ? std::uintmax_t(c->kib) << 10 : sizeBefore)
                << what;
            EXPECT_EQ(m.Param("s")->GetValue(), c->written ? 200 : 1) << what;
            // Looks at the newest entry, and only if this download added one; otherwise an earlier
            // refusal would be taken for this one.
            const bool logged = diagnostics.GetEntries().size() > linesBefore &&
                                std::string(diagnostics.GetEntries().back().text.GetCString()).find("quota") !=
                                    std::string::npos;
            EXPECT_EQ(logged, !c->written) << what;
            // Nothing partial: the documents folder holds only the finished files.
            for (const auto& entry : std::filesystem::directory_iterator(documents))
                EXPECT_EQ(entry.path().extension(), ".bin") << entry.path();
        }
    };
    run(firstLoad, std::size(firstLoad));
    run(secondLoad, std::size(secondLoad));
    // The user's file, and one the user put in place of the skin's since: neither is replaced.
    std::ofstream(documents / "a.bin.new") << "user";
    // The path is one the skin has written, but the file behind it is now another, so knowing the
    // path is not enough to allow a replacement.
    std::filesystem::rename(documents / "a.bin.new", documents / "a.bin");
    Tests::SActionTestModel m;
    ASSERT_TRUE(m.BuildFile(skin)) << m.Messages();
    for (const char* name : {"own.bin", "a.bin"})
    {
        const std::size_t linesBefore = diagnostics.GetEntries().size();
        m.String("u")->SetValue(servers.Http("/bytes/1024").c_str());
        m.String("f")->SetValue((documents / name).c_str());
        m.Action("load")->Execute();
        // The files hold 32 KiB and 4 bytes, so a size of 1024 would show that the download had
        // replaced one.
        EXPECT_NE(std::filesystem::file_size(documents / name), 1024u) << name;
        bool said = false;
        // All new entries are searched, as the message need not be the last one.
        for (std::size_t i = linesBefore; i < diagnostics.GetEntries().size(); ++i)
            said = said || std::string(diagnostics.GetEntries()[i].text.GetCString()).find("a file the skin did not "
                                                                                          "write") != std::string::npos;
        EXPECT_TRUE(said) << name;
    }
    CoreUtilities::SetDiagnosticLog(nullptr);
}

// From a model text: the factory makes the action, links it, and it runs.
TEST(LoadURLActionModel, BuiltFromAModel)
{
    CTestServers servers;
    Tests::SActionTestModel m;
    // The address comes from the string's default, so the action can run without any value being
    // set first.
    ASSERT_TRUE(m.Build("<STRING id='u' default='" + servers.Http("/text") +
                        "'/><STRING id='b'/><PARAM id='s' max='1000'/>"
                        "<ACTION type='LoadURL' id='load' url_string_id='u' response_body_string_id='b' "
                        "response_status_param_id='s' threaded='false'/>"))
        << m.Messages();
    m.Action("load")->Execute();
    EXPECT_EQ(std::string(m.String("b")->GetValue()), "hello");
    EXPECT_EQ(m.Param("s")->GetValue(), 200);

    // This model lacks the string the action refers to. Building must fail with a message that
    // names the identifier, instead of making an action with no address.
    Tests::SActionTestModel missing;
    EXPECT_FALSE(missing.Build("<ACTION type='LoadURL' id='load' url_string_id='u'/>"));
    EXPECT_EQ(missing.Messages(), "u: Unknown identifier (object does not exist).");
}

} // namespace
