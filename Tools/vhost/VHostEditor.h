#pragma once

// vhost's editor commands: "edit" shows the editor of one instance of the module in a window
// on the display while the instance processes silence in real time, "snapshot" renders it to
// a PNG without a display. The module opens its editor in its own window layer through the
// editor host services its parameters object hands out; a module without an editor is told
// as such (exit code 1).

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXEditorHost.h"

namespace VHost
{

class CModule;
class CInstance;

// One instance of a module with its editor open (GUI thread: the thread that opened it).
class CEditorSession
{
public:
    CEditorSession();
    ~CEditorSession();
    CEditorSession(const CEditorSession&) = delete;
    CEditorSession& operator=(const CEditorSession&) = delete;

    // Loads the module, makes an instance at 48 kHz and applies the "name=value" settings; false
    // with `error` (and `exitCode` 2 for an unusable module, 1 otherwise).
    bool Load(const std::string& modulePath, const std::vector<std::string>& settings, std::string& error,
              int& exitCode);
    // Opens the editor at `scale`; false with `error` when the module has none.
    bool Open(double scale, std::string& error);
    void Close();
    const VelmoExt::AAXPlugin::SEditorHostServices* Services() const { return services; }
    CInstance& Instance() { return *instance; }
    bool GetSize(int& width, int& height) const;
    bool WritePNG(const std::string& path) const;

private:
    std::unique_ptr<CModule> module;
    std::unique_ptr<CInstance> instance;
    const VelmoExt::AAXPlugin::SEditorHostServices* services = nullptr;
    bool open = false;
};

int RunEdit(const std::string& modulePath, std::ostream& out, std::ostream& err);
// `settings`: "name=value" texts, as for process; `scale` 1.0 = 100 %.
int RunSnapshot(const std::string& modulePath, const std::string& pngPath, const std::vector<std::string>& settings,
                double scale, std::ostream& out, std::ostream& err);

} // namespace VHost
