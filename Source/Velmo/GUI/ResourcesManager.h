#pragma once

#include "Velmo/Graphics/GraphicResourcesManagerProxy.h"
#include "Velmo/System/CriticalSection.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Velmo::GUI
{

class ICursor;

// Pictures and cursors of the plug-in editors. One process-wide manager; each
// editor works through its own proxy, which releases what the editor used.
class IResourcesManager
{
public:
    virtual ~IResourcesManager() = default;
    virtual Graphics::IGraphicResourcesManager& GetGraphicResourcesManager() = 0;
    // A cursor from a cursor file; owned by the caller; null when the file gives none.
    virtual ICursor* LoadCursor(const char* path) = 0;
    virtual void Purge(bool all) = 0;
    virtual void Collect() = 0;
};

// The process-wide manager: cursors cached by path (under their own lock) and the
// graphic resources manager.
class CResourcesManager : public virtual IResourcesManager
{
public:
    CResourcesManager() = default;
    ~CResourcesManager() override;
    CResourcesManager(const CResourcesManager&) = delete;
    CResourcesManager& operator=(const CResourcesManager&) = delete;

    // Made on first call, destroyed at process exit.
    static IResourcesManager& GetInstance();

    Graphics::IGraphicResourcesManager& GetGraphicResourcesManager() override { return m_graphics; }
    ICursor* LoadCursor(const char* path) override;
    // Purges the pictures, then empties the cursor cache.
    void Purge(bool all) override;
    void Collect() override;

private:
    void ClearCursors();

    std::unordered_map<std::string, std::unique_ptr<ICursor>> m_cursors;
    Graphics::CGraphicResourcesManager m_graphics;
    System::CCriticalSection m_lock;
};

// One editor's view of the process-wide manager.
class CResourcesManagerProxy : public virtual IResourcesManager
{
public:
    explicit CResourcesManagerProxy(IResourcesManager& shared);
    // Frees what only this editor used.
    ~CResourcesManagerProxy() override;

    Graphics::IGraphicResourcesManager& GetGraphicResourcesManager() override { return m_graphics; }
    ICursor* LoadCursor(const char* path) override { return m_shared.LoadCursor(path); }
    void Purge(bool all) override;
    void Collect() override;

private:
    IResourcesManager& m_shared;
    Graphics::CGraphicResourcesManagerProxy m_graphics;
};

} // namespace Velmo::GUI
