#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <string>

#include "Velmo/Core/MessageLog.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
bool NotAvailable(Core::IMessageLog* log, const char* what)
{
    if (log != nullptr)
    {
        std::string text = CASEngine::NotAvailableText;
        if (what != nullptr && what[0] != 0)
            text.append(": ").append(what);
        log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
    }
    return false;
}
} // namespace

bool CASEngine::Create(Core::IMessageLog*, bool, bool)
{
    started = true;
    return true;
}

bool CASEngine::AddScriptFile(const char* path, Core::IMessageLog* log)
{
    return NotAvailable(log, path);
}

bool CASEngine::BuildModule(Core::IMessageLog* log)
{
    return NotAvailable(log, nullptr);
}

bool CASEngine::EvaluateToString(const char* expression, char*& out, Core::IMessageLog* log)
{
    out = nullptr;
    return NotAvailable(log, expression);
}

void CASEngine::Destroy()
{
    started = false;
}

} // namespace Velmo::AngelScriptEngine
