#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/DestroyNotifier.h"

namespace Velmo::DataModel
{

// Keeps one listener on the destroy event of the object watched, when that
// object offers one (IDestroyNotifier); objects without it are not watched.
// The command is not owned and must outlive the watch. Not copyable.
class CDestroyWatch
{
public:
    explicit CDestroyWatch(Core::ICommand& onDestroyed) : m_command(onDestroyed) {}
    CDestroyWatch(const CDestroyWatch&) = delete;
    CDestroyWatch& operator=(const CDestroyWatch&) = delete;
    ~CDestroyWatch() { Release(); }

    // Leaves the previous object and watches `object` (null watches nothing).
    template <class T>
    void Watch(T* object)
    {
        Release();
        m_notifier = object ? dynamic_cast<IDestroyNotifier*>(object) : nullptr;
        if (m_notifier)
            m_notifier->GetDestroyEvent().AddListener(m_command);
    }

    // Safe from inside the destroy notification itself.
    void Release()
    {
        if (m_notifier)
            m_notifier->GetDestroyEvent().RemoveListener(m_command);
        m_notifier = nullptr;
    }

private:
    Core::ICommand& m_command;
    IDestroyNotifier* m_notifier = nullptr;
};

} // namespace Velmo::DataModel
