#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/System/CommandThread.h"

namespace Velmo::DataModel
{
class ICollection;
}

namespace Velmo::System
{
class CCancellableThreadInvoker;
}

namespace Velmo::AppEngine::ModelActions
{

// "ScanDirectory": lists the files and folders under a folder (or each root folder) into the
// items of one or two collections ("name", "relative_path", "path", "absolute_path"), on the
// calling thread or, threaded, on the action's worker thread. Every model object is read and
// written on the model's thread: the folder and patterns are read by Execute and the results
// published there in one pass. Walks follow no links to folders and go at most 32 levels
// deep. A new run stops the previous one, which then publishes nothing. Not copyable.
class CScanDirectoryAction : public CBaseCustomAction
{
public:
    struct SConfig
    {
        bool recursive = false, threaded = false, fileExtensions = false;
        std::string directoryStringId, wildcardsStringId, wildcards, fileTypes, filesCollectionId, dirsCollectionId;
        std::vector<std::string> roots;
    };
    static constexpr int MaxFolderDepth = 32;

    explicit CScanDirectoryAction(SConfig config);
    ~CScanDirectoryAction() override;
    CScanDirectoryAction(const CScanDirectoryAction&) = delete;
    CScanDirectoryAction& operator=(const CScanDirectoryAction&) = delete;

    // True when the files collection resolved.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

    struct SScan;

private:
    class CPublishCommand;

    void Work();
    void Scan(SScan& scan);
    void ScanFolder(SScan& scan, const std::string& root, const std::string& folder, int depth);
    void Publish(SScan& scan);

    SConfig config;
    DataModel::IConstCaptureString* directoryString = nullptr;
    DataModel::IConstCaptureString* wildcardsString = nullptr;
    DataModel::ICollection* files = nullptr;
    DataModel::ICollection* dirs = nullptr;
    std::unique_ptr<System::CCancellableThreadInvoker> invoker;
    std::atomic<bool> running{false};
    std::shared_ptr<SScan> current;
    Core::TCommand<CScanDirectoryAction> workCommand{this, &CScanDirectoryAction::Work};
    System::CCommandThread worker{&workCommand, 0, false};
};

class CScanDirectoryActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CScanDirectoryActionFactory(); }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velmo::AppEngine::ModelActions
