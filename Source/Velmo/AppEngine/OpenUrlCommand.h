#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

// Model text is outside input: only these are opened, each as one argument of the desktop's
// opener (never through a command interpreter):
//  - "http://" and "https://" URLs (scheme in any case) with a host and no blank or control
//    character; passed unchanged;
//  - "file://" URLs (empty or "localhost" host, percent-escapes decoded) of an existing file
//    or folder that lies, links resolved, inside one of the allowed folders; passed as the
//    resolved absolute path.
// Anything else, a text beginning with a quote included, is refused. On success `target`
// is what the opener receives; otherwise `reason` says why.
bool GetOpenableTarget(const char* text, std::string& target, std::string& reason);

// The folders that file URLs may open, process-wide; by default the product's data folder and
// the user's data and documents folders.
void SetOpenUrlFolders(const std::vector<std::string>& folders);
std::vector<std::string> GetOpenUrlFolders();
// The product's data folder and the user's data and documents folders, asked now (those the
// system cannot name are left out).
std::vector<std::string> GetProductFolders();

// What opens an accepted target; by default the desktop shell's opener (System::ShellOpen,
// xdg-open through posix_spawn). Tests put their own here. Returns the previous launcher;
// an empty function restores the default. Thread-safe.
using UrlLauncher = std::function<bool(const std::string& target)>;
UrlLauncher SetUrlLauncher(UrlLauncher launcher);

// The command of a FUNCTION_INVOKE_ACTION of function "OpenUrl": opens the text of a string
// object. Before Connect and after Disconnect it does nothing. A refused text is logged as a
// warning (when a log is set) and not opened.
//
// One thread, the model's; no lock. Objects are not owned. Not copyable.
class COpenUrlFunctionWrapperCommand : public virtual Core::ICommand,
                                       public virtual Core::IDisconnect,
                                       public virtual Core::TIConnect<DataModel::IConstCaptureString>
{
public:
    explicit COpenUrlFunctionWrapperCommand(Core::IMessageLog* log = nullptr) : log(log) {}
    COpenUrlFunctionWrapperCommand(const COpenUrlFunctionWrapperCommand&) = delete;
    COpenUrlFunctionWrapperCommand& operator=(const COpenUrlFunctionWrapperCommand&) = delete;

    void Connect(DataModel::IConstCaptureString& string) override { url = &string; }
    void Disconnect() override { url = nullptr; }
    void Execute() override;

private:
    Core::IMessageLog* log;
    DataModel::IConstCaptureString* url = nullptr;
};

} // namespace Velmo::AppEngine
