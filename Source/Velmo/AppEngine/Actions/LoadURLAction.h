#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/System/CommandThread.h"

namespace Velmo::DataModel::Objects
{
class IConstAction;
}

namespace Velmo::System
{
class CCancellableThreadInvoker;
}

namespace Velmo::AppEngine
{
class CSkinDataQuota;
}

namespace Velmo::AppEngine::ModelActions
{

// "LoadURL": an HTTP(S) GET of the URL held by a string, published to model objects (body,
// headers, status, final URL, progress) and optionally written to a file inside the user's
// folders. By default the request runs on the action's worker thread and reaches the model
// only through posts to the model's thread; a threaded run fires the completion event exactly
// once per Execute, whatever becomes of it.
//
// Safety rules of every request: server certificates are verified against the system's CA
// store (plus the extra CAs of SetExtraCACertificates), at most 5 redirects are followed and
// never from https to http, a URL without scheme gets "https://", a body above the size cap
// (64 MiB) aborts the request, and a file is written whole (temporary file renamed into place)
// and only after a 2xx response. A file is charged to the skin's quota (SkinDataFolders.h) as
// it arrives: a download that would pass it is abandoned, with a log line, leaving nothing. It
// writes only a new file or one the skin wrote itself (CSkinDataQuota::MayWrite).
// Execute, Connect and Disconnect run on the model's thread.
class CLoadURLAction : public CBaseCustomAction
{
public:
    struct SConfig
    {
        std::string urlId, bodyId, headersId, statusId, finalUrlId, filePathId, cancelEventId, progressId,
            maxProgressId;
        bool threaded = true, trackUndo = true, followRedirects = true;
        double timeoutSeconds = 300;
    };

    explicit CLoadURLAction(SConfig config);
    ~CLoadURLAction() override;
    CLoadURLAction(const CLoadURLAction&) = delete;
    CLoadURLAction& operator=(const CLoadURLAction&) = delete;

    // True when the URL string resolved.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;
    Core::IEventProvider* GetCompletionEvent() override { return config.threaded ? &completionEvent : nullptr; }

    // Process-wide settings: PEM certificates trusted besides the system's store (tests add
    // their own CA), and the body size cap in bytes. Both return the previous value.
    static std::string SetExtraCACertificates(std::string pem);
    static std::uint64_t SetMaxBodySize(std::uint64_t bytes);
    static constexpr std::uint64_t DefaultMaxBodySize = 64ull << 20;
    static constexpr int MaxRedirects = 5;

    struct CRequestState;

private:
    class CRunCommand;

    void Work();
    void RunRequest(CRequestState& run);
    void PublishStatus(CRequestState& run);
    void PublishBodyAndProgress(CRequestState& run);
    void Complete(CRequestState& run);
    void RequestPublication(CRequestState& run);
    void Post(const std::shared_ptr<CRequestState>& run, void (CLoadURLAction::*method)(CRequestState&));
    void StopRunning();
    void OnCancel();

    SConfig config;
    DataModel::IConstCaptureString* url = nullptr;
    DataModel::IConstCaptureString* filePath = nullptr;
    DataModel::ICaptureString* body = nullptr;
    DataModel::ICaptureString* headers = nullptr;
    DataModel::ICaptureString* finalUrl = nullptr;
    DataModel::ICaptureParam* status = nullptr;
    DataModel::ICaptureParam* progress = nullptr;
    DataModel::ICaptureParam* maxProgress = nullptr;
    Core::IEventProvider* cancelEvent = nullptr;
    std::string skinPath; // whose quota downloads are charged to
    std::shared_ptr<AppEngine::CSkinDataQuota> quota; // the worker's, made on its first download
    DataModel::Objects::IConstAction* beginGuiCapture = nullptr;
    DataModel::Objects::IConstAction* endGuiCapture = nullptr;
    std::unique_ptr<System::CCancellableThreadInvoker> invoker;

    std::shared_ptr<CRequestState> current;  // the latest run; the worker's while it works
    Core::TCommand<CLoadURLAction> workCommand{this, &CLoadURLAction::Work};
    System::CCommandThread worker{&workCommand, 0, false};
    Core::TCommand<CLoadURLAction> cancelListener{this, &CLoadURLAction::OnCancel};
    Core::CEventProvider completionEvent;
};

class CLoadURLActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CLoadURLActionFactory(); }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
    // Null, after logging, without "url_string_id".
    CLoadURLAction* DoCreateAction(const Containers::IConstNamedAttributes& attributes);
};

} // namespace Velmo::AppEngine::ModelActions
