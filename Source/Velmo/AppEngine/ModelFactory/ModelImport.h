#pragma once

// Publishing the objects of one skin model in another.

#include <functional>

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

class ISkinModel;
class ISkinModelExposure;

// Enters in `into` every object of `from` whose id `filter` accepts (null: every one):
// params, strings, curves, surfaces, custom properties and actions; other kinds are left
// out. When `from` runs on a thread of its own (its invoker is set and is not that of
// `into`), each entry is a thread-safe proxy (kept by `into`) that runs every access on
// `from`'s thread and announces changes on `into`'s thread (or when read, when `into`
// has no invoker); otherwise the entry is the object itself, not owned. Either every
// accepted object is entered or none: an id that `into` already holds logs the
// dictionary's duplicate message and makes the import enter nothing and return false.
// `from` must outlive the entries: `beforeEntering` (may be empty) runs once the check has
// passed and before the first entry is made, so that `from` can be kept in `into` there
// and the proxies, kept later, are destroyed before it.
bool ImportModelObjects(ISkinModel& into, ISkinModel& from, ISkinModelExposure* filter, Core::IMessageLog* log,
                        const std::function<void()>& beforeEntering = {});

} // namespace Velmo::AppEngine
