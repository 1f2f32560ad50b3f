#pragma once

#include "Velmo/Core/Disconnect.h"

namespace Velmo::AppEngine
{

// A skin's script engine; the skin model disconnects it with its other connections.
class IAppScriptEngine : public virtual Core::IDisconnect
{
};

// Options handed to the factory, in this order.
struct SAppScriptEngineOptions
{
    bool justInTimeCompiler = true;
    bool garbageCollector = true;
};

// Makes the script engine of a skin model (owned by the model), or null.
class IAppScriptEngineFactory
{
public:
    virtual IAppScriptEngine* CreateScriptEngine(const SAppScriptEngineOptions* options) = 0;
    virtual ~IAppScriptEngineFactory() = default;
};

} // namespace Velmo::AppEngine
