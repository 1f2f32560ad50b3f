#include "Velmo/GUI/WidgetAdapter.h"

#include "Velmo/Core/Lock.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/Graphics/2DDrawer.h"
#include "Velmo/System/CriticalSection.h"

#include <algorithm>
#include <vector>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
// The adapters alive in the process; at unload each is detached and deleted.
class CAdapterRegistry
{
public:
    ~CAdapterRegistry()
    {
        Core::CLockScope guard(lock);
        std::vector<IObjectAdapter*> remaining;
        remaining.swap(adapters);
        for (IObjectAdapter* adapter : remaining)
        {
            adapter->Detach();
            delete adapter;
        }
    }
    void Add(IObjectAdapter* adapter)
    {
        Core::CLockScope guard(lock);
        adapters.push_back(adapter);
    }
    void Remove(IObjectAdapter* adapter)
    {
        Core::CLockScope guard(lock);
        adapters.erase(std::remove(adapters.begin(), adapters.end(), adapter), adapters.end());
    }
    int Count()
    {
        Core::CLockScope guard(lock);
        return static_cast<int>(adapters.size());
    }

private:
    System::CCriticalSection lock;
    std::vector<IObjectAdapter*> adapters;
};

CAdapterRegistry& Registry()
{
    static CAdapterRegistry registry;
    return registry;
}

// A foreign window cannot be drawn by the framework here.
class CNoDrawer : public Graphics::I2DDrawer
{
public:
    void Draw(Graphics::IDrawSurface&) override {}
    bool HitTest(const Core::C2DPoint&) const override { return false; }
    bool SetOpacity(double) override { return false; }
};
} // namespace

CWidgetAdapter::CWidgetAdapter(HWND window) : invoker(window)
{
    AttachWindow(window);
    Registry().Add(this);
    registered = true;
}

CWidgetAdapter::~CWidgetAdapter()
{
    if (registered)
        Registry().Remove(this);
    // The base would destroy an attached window: a foreign one is only let go.
    if (handle)
        Detach();
}

void CWidgetAdapter::Detach()
{
    if (handle)
        DetachWindow();
    invoker.SetParentWindow(nullptr);
    invoker.DropPending();
}

void CWidgetAdapter::HandleNativeEvent(INativeEvent& event)
{
    ++nesting;
    CWidgetBase::HandleNativeEvent(event);
    if (event.GetMessage() == WM_NCDESTROY)
        destroyed = true;
    --nesting;
    if (destroyed && nesting == 0)
        delete this;
}

Graphics::I2DDrawer& CWidgetAdapter::GetRecursiveDrawer()
{
    static CNoDrawer drawer;
    return drawer;
}

int CWidgetAdapter::GetAdapterCount()
{
    return Registry().Count();
}

namespace
{
IWidget* MakeWidgetAdapter(HWND window)
{
    return new CWidgetAdapter(window);
}

// Foreign windows met anywhere in the framework are seen through adapters.
[[maybe_unused]] const bool widgetAdapterFactoryInstalled = (SetForeignWidgetFactory(&MakeWidgetAdapter), true);
} // namespace

} // namespace Velmo::GUI
