#include "Velmo/AppEngine/Actions/LoadURLAction.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <vector>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <utf8.h>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/Actions/CancellableThreadInvoker.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/FileReplacement.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"

namespace Velmo::AppEngine::ModelActions
{

namespace
{

struct SLoadSettings
{
    std::mutex lock;
    std::string extraCAs;
    std::uint64_t maxBody = CLoadURLAction::DefaultMaxBodySize;
};

SLoadSettings& Settings()
{
    static SLoadSettings settings;
    return settings;
}

// Longer URL texts are refused before matching (the pattern's matcher recurses per character).
constexpr std::size_t MaxUrlLength = 8192;

const std::regex& UrlPattern()
{
    static const std::regex pattern(
        R"((?:(https?):)?(?://(?:\[([\d:]+)\]|([^:/?#]+))(?::(\d+))?)?([^?#]*)(\?[^#]*)?(?:#.*)?)",
        std::regex::ECMAScript);
    return pattern;
}

struct SUrlParts
{
    std::string scheme, base, target;
};

// Splits an absolute URL text (with "://") into the client's base and the request target.
bool SplitUrl(const std::string& url, SUrlParts& parts)
{
    if (url.size() > MaxUrlLength)
        return false;
    std::smatch match;
    if (!std::regex_match(url, match, UrlPattern()))
        return false;
    parts.scheme = match[1].matched && match[1].length() > 0 ? match[1].str() : "http";
    const bool ipv6 = match[2].matched;
    const std::string host = ipv6 ? match[2].str() : match[3].str();
    if (host.empty())
        return false;
    parts.base = parts.scheme + "://" + (ipv6 ? "[" + host + "]" : host);
    if (match[4].matched)
        parts.base += ":" + match[4].str();
    const std::string path = match[5].length() > 0 ? match[5].str() : "/";
    parts.target = path + (match[6].matched ? match[6].str() : "");
    return true;
}

// The URL a Location header points at, seen from `from` (base + target).
std::string ResolveLocation(const SUrlParts& from, const std::string& location)
{
    if (location.find("://") != std::string::npos)
        return location;
    if (location.compare(0, 2, "//") == 0)
        return from.scheme + ":" + location;
    if (!location.empty() && location[0] == '/')
        return from.base + location;
    std::string folder = from.target.substr(0, from.target.find_first_of("?#"));
    folder = folder.substr(0, folder.rfind('/') + 1);
    return from.base + (folder.empty() ? "/" : folder) + location;
}

bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    if (folder == "/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string RealPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : "";
    std::free(real);
    return result;
}

// The file a download may replace: `path` absolute, its folder existing, and the file it
// names (through any link) inside the product's documents folder, the only place skins
// download into (SkinDataFolders.h). "" otherwise.
std::string DownloadTarget(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.size() >= PATH_MAX || path.back() == '/')
        return "";
    const std::size_t slash = path.rfind('/');
    const std::string folder = RealPath(slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = path.substr(slash + 1);
    if (folder.empty() || name.empty() || name == "." || name == "..")
        return "";
    std::string target = (folder == "/" ? "" : folder) + "/" + name;
    struct stat info;
    if (lstat(target.c_str(), &info) == 0)
    {
        // An existing entry must end at a regular file; a link is judged by where it points.
        target = RealPath(target);
        if (target.empty() || stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return "";
    }
    const std::string root = AppEngine::GetSkinDocumentsFolder();
    return !root.empty() && IsInsideFolder(target, RealPath(root)) ? target : "";
}

// The system's trusted certificates plus the extra ones of the settings; null when there are
// no extra ones (the client then loads the system's store itself).
X509_STORE* MakeCertificateStore(const std::string& extraPem)
{
    if (extraPem.empty())
        return nullptr;
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    X509_STORE_set_default_paths(store);
    BIO* bio = BIO_new_mem_buf(extraPem.data(), static_cast<int>(extraPem.size()));
    while (bio != nullptr)
    {
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (certificate == nullptr)
            break;
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    BIO_free(bio);
    return store;
}


// Redirects are followed by the caller; a secure address has its server's certificate checked
// against the system's trusted ones and `extraCAs`.
void SetUpClient(httplib::Client& client, bool secure, double timeoutSeconds, const std::string& extraCAs)
{
    client.set_follow_location(false);
    client.set_connection_timeout(static_cast<time_t>(timeoutSeconds), 0);
    client.set_read_timeout(5, 0);
    if (secure)
    {
        client.enable_server_certificate_verification(true);
        if (X509_STORE* store = MakeCertificateStore(extraCAs))
            client.set_ca_cert_store(store); // the client's TLS context takes it over
    }
}

// A download into a file: the replacement being written, where it goes, what the replaced file
// was charged and what this download took of the skin's quota so far.
struct SDownloadFile
{
    std::unique_ptr<System::CFileReplacement> file;
    std::string target;
    std::uint64_t before = 0, paid = 0;
    bool overQuota = false;
};

// Begins the file a download into `path` replaces, when it may be written (with a log line why
// not otherwise); `quota`, the skin's, is made on the first download.
void OpenDownloadFile(const std::string& path, const std::string& skinPath,
                      std::shared_ptr<AppEngine::CSkinDataQuota>& quota, SDownloadFile& download)
{
    std::string& target = download.target;
    target = DownloadTarget(path);
    if (target.empty())
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "LoadURL: '%s' is not a file inside the product's documents folder \"%s\": "
                                     "the download is not written",
                                     path.c_str(), AppEngine::GetSkinDocumentsFolder().c_str());
    if (!target.empty() && !quota)
        quota = AppEngine::GetSkinDataQuota(AppEngine::GetSkinDataFolder(skinPath, false));
    if (!target.empty() && !quota)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "LoadURL: '%s': the skin has no data folder to charge the download to: "
                                     "the download is not written",
                                     path.c_str());
    // A download never replaces a file that the skin did not write (the user's presets
    // and skins among them).
    if (!target.empty() && quota && !quota->MayWrite(target))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "LoadURL: '%s' is a file the skin did not write: the download is not written",
                                     path.c_str());
        target.clear();
    }
    download.before = quota ? quota->ChargedFor(target) : 0;
    download.file = std::make_unique<System::CFileReplacement>();
    if (target.empty() || !quota || !download.file->Begin(target.c_str(), "downloaded file"))
        download.file.reset();
}

// Charges the file's growth to `size` bytes; false (with a log line, once) past the quota.
bool ChargeDownload(SDownloadFile& download, AppEngine::CSkinDataQuota& quota, std::uint64_t size,
                    const std::string& url)
{
    const std::uint64_t need = std::max<std::uint64_t>(AppEngine::SkinDataEntryBytes, size);
    if (need <= download.before + download.paid)
        return true;
    if (quota.Charge(need - download.before - download.paid))
    {
        download.paid = need - download.before;
        return true;
    }
    download.overQuota = true;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                 "LoadURL: downloading '%s' into '%s' would pass the skin's quota of %u MiB "
                                 "(its data folder \"%s\" and the files it downloaded and saved): the download "
                                 "is not written",
                                 url.c_str(), download.target.c_str(),
                                 static_cast<unsigned>(AppEngine::SkinDataQuotaBytes >> 20), quota.GetFolder().c_str());
    return false;
}

// Puts the downloaded file in place after a 2xx response and settles its charge; otherwise
// leaves what was there and gives back what the download took.
void FinishDownloadFile(SDownloadFile& download, AppEngine::CSkinDataQuota& quota, int code)
{
    const std::string& target = download.target;
    // Still nothing there, or still the skin's own file: one that appeared meanwhile stays.
    if (code >= 200 && code < 300 && quota.MayWrite(target) && download.file->Commit())
    {
        // What it takes now, exactly; counted in later loads of the skin too.
        const std::uint64_t after = AppEngine::SkinDataChargeOf(target);
        const std::uint64_t charged = download.before + download.paid;
        if (after > charged)
            quota.Charge(after - charged);
        else
            quota.Release(charged - after);
        quota.Record(target);
    }
    else
    {
        download.file->Abandon();
        quota.Release(download.paid);
    }
}

} // namespace

// One request: what the worker fills and the model's thread publishes. The atomics and the
// locked part are shared with the worker; the rest belongs to the model's thread.
struct CLoadURLAction::CRequestState
{
    std::atomic<bool> running{false};
    std::atomic<int> status{-1};
    std::string url, base, target, filePath;

    System::CCriticalSection lock;
    std::string headers, body, finalUrl;
    std::uint64_t received = 0, total = 0;
    bool publishArmed = true;
    httplib::Client* client = nullptr; // the client in use, for a cancel to stop it

    // Model's thread only.
    bool completed = false;
    bool guiCaptured = false;
    bool endBody = false, endFinalUrl = false, endHeaders = false, endStatus = false, endProgress = false,
         endMaxProgress = false;
};

// A post to the model's thread for one request; keeps the request alive until it has run.
class CLoadURLAction::CRunCommand : public Core::ICommand
{
public:
    CRunCommand(CLoadURLAction* action, std::shared_ptr<CRequestState> run,
                void (CLoadURLAction::*method)(CRequestState&))
        : action(action), run(std::move(run)), method(method)
    {
    }
    void Execute() override { (action->*method)(*run); }

private:
    CLoadURLAction* action;
    std::shared_ptr<CRequestState> run;
    void (CLoadURLAction::*method)(CRequestState&);
};

std::string CLoadURLAction::SetExtraCACertificates(std::string pem)
{
    std::lock_guard<std::mutex> guard(Settings().lock);
    std::swap(Settings().extraCAs, pem);
    return pem;
}

std::uint64_t CLoadURLAction::SetMaxBodySize(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(Settings().lock);
    const std::uint64_t previous = Settings().maxBody;
    Settings().maxBody = bytes;
    return previous;
}

CLoadURLAction::CLoadURLAction(SConfig config) : config(std::move(config))
{
}

CLoadURLAction::~CLoadURLAction()
{
    Disconnect();
}

bool CLoadURLAction::Connect(IAppModelConnect& model)
{
    Core::IMessageLog* log = GetMessageLog();
    if (config.trackUndo)
    {
        beginGuiCapture = GetObjectById<DataModel::Objects::IConstAction>(model, "gui.BeginCapture", nullptr, "");
        endGuiCapture = GetObjectById<DataModel::Objects::IConstAction>(model, "gui.EndCapture", nullptr, "");
    }
    if (config.threaded && !invoker)
        invoker = std::make_unique<System::CCancellableThreadInvoker>(model.GetThreadInvoker());
    const auto lookup = [&](const std::string& id, auto*& out, const char* word)
    {
        using Interface = std::remove_pointer_t<std::remove_reference_t<decltype(out)>>;
        if (!id.empty())
            out = GetObjectById<Interface>(model, id.c_str(), log, word);
    };
    lookup(config.urlId, url, "string");
    lookup(config.bodyId, body, "string");
    lookup(config.headersId, headers, "string");
    lookup(config.finalUrlId, finalUrl, "string");
    lookup(config.statusId, status, "param");
    lookup(config.cancelEventId, cancelEvent, "event");
    if (cancelEvent != nullptr)
        cancelEvent->AddListener(cancelListener);
    lookup(config.filePathId, filePath, "string");
    if (const char* skin = model.GetSkinPath())
        skinPath = skin;
    lookup(config.progressId, progress, "param");
    lookup(config.maxProgressId, maxProgress, "param");
    return url != nullptr;
}

void CLoadURLAction::StopRunning()
{
    if (!current)
        return;
    current->running = false;
    System::CCriticalSection& lock = current->lock;
    Core::CLockScope guard(lock);
    // Wakes a transfer blocked on a silent server at once.
    if (current->client != nullptr)
        current->client->stop();
}

void CLoadURLAction::OnCancel()
{
    StopRunning();
}

void CLoadURLAction::Disconnect()
{
    StopRunning();
    worker.Wait(-1);
    if (invoker)
    {
        invoker->SetEnabled(false);
        invoker->CancelAll();
    }
    // A request whose completion was never posted (it could not be) is settled here.
    if (current && !current->completed)
        Complete(*current);
    if (cancelEvent != nullptr)
        cancelEvent->RemoveListener(cancelListener);
    url = filePath = nullptr;
    quota.reset();
    body = headers = finalUrl = nullptr;
    status = progress = maxProgress = nullptr;
    cancelEvent = nullptr;
    beginGuiCapture = endGuiCapture = nullptr;
    invoker.reset();
}

void CLoadURLAction::Execute()
{
    // A threaded Execute ends with exactly one completion: the request's, or one at once.
    const auto nothingStarted = [this]
    {
        if (config.threaded)
            completionEvent.Notify();
    };
    if (url == nullptr)
        return nothingStarted();
    if (current && !current->completed)
    {
        StopRunning();
        worker.Wait(-1);
        // Settled now; its completion still queued finds it completed and does nothing.
        Complete(*current);
    }
    std::string text = TextOf(url);
    if (text.empty())
        return nothingStarted();

    auto run = std::make_shared<CRequestState>();
    current = run;
    if (beginGuiCapture != nullptr)
    {
        if (auto* command = dynamic_cast<Core::ICommand*>(beginGuiCapture))
        {
            command->Execute();
            run->guiCaptured = true;
        }
    }
    const auto begin = [](auto* object, bool& end)
    {
        if (object != nullptr && !object->IsCapturing())
        {
            object->BeginCapture();
            end = true;
        }
    };
    begin(body, run->endBody);
    begin(finalUrl, run->endFinalUrl);
    begin(headers, run->endHeaders);
    begin(status, run->endStatus);
    begin(progress, run->endProgress);
    begin(maxProgress, run->endMaxProgress);

    // Without a scheme the address is taken as a secure one.
    if (text.find("://") == std::string::npos)
        text = "https://" + text;
    run->url = text;
    run->finalUrl = text;
    SUrlParts parts;
    if (!SplitUrl(text, parts))
    {
        // No request: it completes at once as one that got no response.
        run->status = 1;
        Complete(*run);
        return;
    }
    run->base = parts.base;
    run->target = parts.target;
    run->filePath = TextOf(filePath);
    run->status = 0;
    run->running = true;
    if (config.threaded)
    {
        // The previous worker may still be between its last post and its end.
        worker.Wait(-1);
        if (!worker.Start(-1.0f))
        {
            // No thread for it (logged): it completes at once as one that got no response.
            run->status = 1;
            Complete(*run);
        }
    }
    else
        RunRequest(*run);
}

void CLoadURLAction::Work()
{
    if (std::shared_ptr<CRequestState> run = current)
        RunRequest(*run);
    OPENSSL_thread_stop();
}

void CLoadURLAction::Post(const std::shared_ptr<CRequestState>& run, void (CLoadURLAction::*method)(CRequestState&))
{
    if (!config.threaded)
        return (this->*method)(*run);
    // A post the target refuses stays pending and runs at the next CancelAll.
    if (invoker)
    {
        // A post the invoker refuses (disabled) stays the caller's.
        auto* command = new CRunCommand(this, run, method);
        if (!invoker->InvokeAsync(command, 1))
            delete command;
    }
}

void CLoadURLAction::RequestPublication(CRequestState& run)
{
    if (!config.threaded)
        return PublishBodyAndProgress(run);
    {
        Core::CLockScope guard(run.lock);
        if (!run.publishArmed)
            return;
        run.publishArmed = false;
    }
    Post(current, &CLoadURLAction::PublishBodyAndProgress);
}

void CLoadURLAction::RunRequest(CRequestState& run)
{
    std::uint64_t cap;
    std::string extraCAs;
    {
        std::lock_guard<std::mutex> guard(Settings().lock);
        cap = Settings().maxBody;
        extraCAs = Settings().extraCAs;
    }
    const std::shared_ptr<CRequestState> keep = current;

    SDownloadFile download;
    if (!run.filePath.empty())
        OpenDownloadFile(run.filePath, skinPath, quota, download);
    const auto chargeTo = [&](std::uint64_t size) { return ChargeDownload(download, *quota, size, run.url); };

    SUrlParts parts;
    SplitUrl(run.url, parts);
    std::string requestUrl = run.url;
    bool gotResponse = false, tooLarge = false, failed = false;
    std::uint64_t bodyBytes = 0;
    for (int hop = 0;; ++hop)
    {
        httplib::Client client(parts.base);
        SetUpClient(client, parts.scheme == "https", config.timeoutSeconds, extraCAs);
        {
            Core::CLockScope guard(run.lock);
            run.client = &client;
        }
        std::string location;
        bool redirect = false;
        const httplib::Headers requestHeaders = {{"User-Agent", "Velmo-HttpClient"}};
        httplib::Result result = client.Get(
            parts.target, requestHeaders,
            [&](const httplib::Response& response)
            {
                if (!run.running)
                    return false;
                if (config.followRedirects && response.status >= 300 && response.status < 400 &&
                    response.has_header("Location"))
                {
                    location = response.get_header_value("Location");
                    redirect = true;
                    return false;
                }
                if (response.has_header("Content-Length"))
                {
                    const std::string length = response.get_header_value("Content-Length");
                    errno = 0;
                    const unsigned long long announced = std::strtoull(length.c_str(), nullptr, 10);
                    if (errno == ERANGE || announced > cap)
                    {
                        tooLarge = true;
                        return false;
                    }
                    // An announced file past the quota is refused before its body comes.
                    if (download.file && response.status >= 200 && response.status < 300 && !chargeTo(announced))
                        return false;
                }
                run.status = response.status;
                if (headers != nullptr)
                {
                    std::string text;
                    for (const auto& [name, value] : response.headers)
                        text += name + "=" + value + "\r\n";
                    Core::CLockScope guard(run.lock);
                    run.headers = std::move(text);
                }
                Post(keep, &CLoadURLAction::PublishStatus);
                return true;
            },
            [&](const char* data, std::size_t size)
            {
                if (!run.running)
                    return false;
                if (bodyBytes + size > cap)
                {
                    tooLarge = true;
                    return false;
                }
                bodyBytes += size;
                if (download.file && run.status >= 200 && run.status < 300 && !chargeTo(bodyBytes))
                    return false;
                if (body != nullptr)
                {
                    Core::CLockScope guard(run.lock);
                    run.body.append(data, size);
                }
                if (download.file && !download.file->Write(data, size))
                    download.file.reset();
                if (body != nullptr)
                    RequestPublication(run);
                return true;
            },
            [&](std::uint64_t received, std::uint64_t total)
            {
                if (!run.running)
                    return false;
                {
                    Core::CLockScope guard(run.lock);
                    run.received = received;
                    run.total = total;
                }
                if (progress != nullptr || maxProgress != nullptr)
                    RequestPublication(run);
                return true;
            });
        {
            Core::CLockScope guard(run.lock);
            run.client = nullptr;
        }
        if (redirect && run.running)
        {
            SUrlParts next;
            const std::string nextUrl = ResolveLocation(parts, location);
            // Never more than the limit, never from a secure address to a plain one.
            if (hop >= MaxRedirects || !SplitUrl(nextUrl, next) || (parts.scheme == "https" && next.scheme != "https"))
            {
                failed = true;
                break;
            }
            parts = next;
            requestUrl = nextUrl;
            continue;
        }
        gotResponse = static_cast<bool>(result) && !tooLarge && run.running;
        if (gotResponse && hop > 0)
        {
            Core::CLockScope guard(run.lock);
            run.finalUrl = requestUrl;
        }
        break;
    }
    if (failed || !gotResponse)
    {
        run.status = 1;
        if (tooLarge || download.overQuota)
        {
            // Nothing of a refused body is published.
            Core::CLockScope guard(run.lock);
            run.body.clear();
        }
    }
    if (download.file)
        FinishDownloadFile(download, *quota, run.status);
    Post(keep, &CLoadURLAction::Complete);
}

void CLoadURLAction::PublishStatus(CRequestState& run)
{
    if (run.completed && &run != current.get())
        return;
    if (status != nullptr)
        status->SetValue(run.status);
    if (headers != nullptr)
    {
        std::string text;
        {
            Core::CLockScope guard(run.lock);
            text = run.headers;
        }
        headers->SetValue(text.c_str());
    }
}

void CLoadURLAction::PublishBodyAndProgress(CRequestState& run)
{
    {
        Core::CLockScope guard(run.lock);
        run.publishArmed = true;
    }
    if (run.completed && &run != current.get())
        return;
    if (body != nullptr)
    {
        std::string text;
        {
            Core::CLockScope guard(run.lock);
            text = run.body;
        }
        if (!utf8::is_valid(text.begin(), text.end()))
        {
            std::string valid;
            utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
            text.swap(valid);
        }
        body->SetValue(text.c_str());
    }
    if (progress != nullptr || maxProgress != nullptr)
    {
        std::uint64_t received, total;
        {
            Core::CLockScope guard(run.lock);
            received = run.received;
            total = run.total;
        }
        if (maxProgress != nullptr)
            maxProgress->SetValue(static_cast<double>(total > received ? total : received));
        if (progress != nullptr)
            progress->SetValue(static_cast<double>(received));
    }
}

void CLoadURLAction::Complete(CRequestState& run)
{
    // Once per request: a settled request's queued completion does nothing.
    if (run.completed)
        return;
    run.completed = true;
    if (run.status == 1)
    {
        PublishStatus(run);
        PublishBodyAndProgress(run);
    }
    run.running = false;
    if (finalUrl != nullptr)
    {
        std::string text;
        {
            Core::CLockScope guard(run.lock);
            text = run.finalUrl.empty() ? run.url : run.finalUrl;
        }
        finalUrl->SetValue(text.c_str());
    }
    const auto end = [](auto* object, bool& flag)
    {
        if (flag && object != nullptr)
            object->EndCapture();
        flag = false;
    };
    end(body, run.endBody);
    end(finalUrl, run.endFinalUrl);
    end(headers, run.endHeaders);
    end(status, run.endStatus);
    end(progress, run.endProgress);
    end(maxProgress, run.endMaxProgress);
    if (config.threaded)
        completionEvent.Notify();
    if (run.guiCaptured)
    {
        run.guiCaptured = false;
        if (auto* command = dynamic_cast<Core::ICommand*>(endGuiCapture))
            command->Execute();
    }
}

ICustomAction* CLoadURLActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return DoCreateAction(attributes);
}

namespace
{

using ModelAttributes::ERead;
using ModelAttributes::SAttributeRule;

constexpr SAttributeRule kUrlStringId{"url_string_id", ERead::kText};
constexpr SAttributeRule kResponseBodyStringId{"response_body_string_id", ERead::kText};
constexpr SAttributeRule kResponseHeadersStringId{"response_headers_string_id", ERead::kText};
constexpr SAttributeRule kResponseStatusParamId{"response_status_param_id", ERead::kText};
constexpr SAttributeRule kResponseUrlStringId{"response_url_string_id", ERead::kText};
constexpr SAttributeRule kResponseFilePathId{"response_file_path_id", ERead::kText};
constexpr SAttributeRule kCancelEventId{"cancel_event_id", ERead::kText};
constexpr SAttributeRule kProgressParamId{"progress_param_id", ERead::kText};
constexpr SAttributeRule kMaxProgressParamId{"max_progress_param_id", ERead::kText};
constexpr SAttributeRule kThreaded{"threaded", ERead::kOnUnlessFalse};
constexpr SAttributeRule kTrackUndo{"track_undo", ERead::kOnUnlessFalse};
constexpr SAttributeRule kFollowRedirects{"follow_redirects", ERead::kOnUnlessFalse};
// Whole seconds from the text's start, 0 to 3600; anything else keeps the default timeout.
constexpr SAttributeRule kTimeoutSeconds{"timeout_seconds", ERead::kText};

} // namespace

CLoadURLAction* CLoadURLActionFactory::DoCreateAction(const Containers::IConstNamedAttributes& attributes)
{
    using ModelAttributes::ReadString;
    CLoadURLAction::SConfig config;
    config.urlId = ReadString(attributes, kUrlStringId);
    if (config.urlId.empty())
    {
        if (Core::IMessageLog* log = GetMessageLog())
            log->LogMessage(Core::IMessageLog::MessageError,
                            "cannot create LoadURL action: url_string_id attribute is empty.", 0);
        return nullptr;
    }
    config.bodyId = ReadString(attributes, kResponseBodyStringId);
    config.headersId = ReadString(attributes, kResponseHeadersStringId);
    config.statusId = ReadString(attributes, kResponseStatusParamId);
    config.finalUrlId = ReadString(attributes, kResponseUrlStringId);
    config.filePathId = ReadString(attributes, kResponseFilePathId);
    config.cancelEventId = ReadString(attributes, kCancelEventId);
    config.progressId = ReadString(attributes, kProgressParamId);
    config.maxProgressId = ReadString(attributes, kMaxProgressParamId);
    config.threaded = ModelAttributes::ReadAttribute(attributes, kThreaded).flag;
    config.trackUndo = ModelAttributes::ReadAttribute(attributes, kTrackUndo).flag;
    config.followRedirects = ModelAttributes::ReadAttribute(attributes, kFollowRedirects).flag;
    if (const char* timeout = ModelAttributes::ReadText(attributes, kTimeoutSeconds))
    {
        char* end = nullptr;
        const long seconds = std::strtol(timeout, &end, 10);
        if (end != timeout && seconds >= 0 && seconds <= 3600)
            config.timeoutSeconds = static_cast<double>(seconds);
    }
    return new CLoadURLAction(std::move(config));
}

} // namespace Velmo::AppEngine::ModelActions
