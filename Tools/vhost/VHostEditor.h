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
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostEngine.h"

namespace VHost
{

class CModule;
class CInstance;

// The editor host services of an instance's module; null (with `error`) when it has none.
const VelmoExt::AAXPlugin::SEditorHostServices* EditorServices(CInstance& instance, std::string& error);

// One instance of a module with its editor open (GUI thread: the thread that opened it).
class CEditorSession
{
public:
    CEditorSession();
    ~CEditorSession();
    CEditorSession(const CEditorSession&) = delete;
    CEditorSession& operator=(const CEditorSession&) = delete;

    // Loads the module, makes an instance at 48 kHz and applies the setup (state, slots,
    // strings, then settings); false with `error` (and `exitCode` 2 for an unusable module, 1
    // otherwise).
    bool Load(const std::string& modulePath, const SInstanceSetup& setup, std::string& error, int& exitCode);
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

// An instance's editor on the X display while an engine runs the instance in real time. As the
// engine's main-thread waiter it sleeps on the module's window layer (its messages, its timers
// and the display's input), so the thread that runs the engine is the editor's GUI thread and
// wakes only when there is something to do; once the editor is closed (the run goes on), it
// sleeps on a latch of its own, since nothing takes the window layer's messages any more.
// GUI thread only, except Wake.
class CEditorOnDisplay : public IMainWaiter
{
public:
    CEditorOnDisplay() = default;
    ~CEditorOnDisplay() override;
    CEditorOnDisplay(const CEditorOnDisplay&) = delete;
    CEditorOnDisplay& operator=(const CEditorOnDisplay&) = delete;

    // Opens the instance's editor and shows it on $DISPLAY; false with `error` without an
    // editor or a display.
    bool Show(CInstance& instance, std::string& error);
    // Runs what the editor's window layer has waiting; false once the user closed the window.
    bool Serve();
    // Takes the editor off the display and closes it (again: nothing).
    void Close();

    void WaitUntil(std::optional<std::chrono::steady_clock::time_point> deadline) override;
    void Wake(bool finished) override;
    // From any thread, once a stop was requested: the editor being shown (if any) leaves what
    // holds its GUI thread, a report box of its skin's load or a dialog the user has open, so
    // that the run sees the request.
    static void WakeForStop();

private:
    CInstance* instance = nullptr;
    const VelmoExt::AAXPlugin::SEditorHostServices* services = nullptr;
    bool shown = false;
    CMainWaiter closedWaiter; // once the editor is closed
};

struct SEditOptions
{
    std::string modulePath;
    SInstanceSetup setup;
    // Written when the window closes (or the run is stopped).
    std::string saveStatePath;
};
int RunEdit(const SEditOptions& options, std::ostream& out, std::ostream& err);
// `settings`: "name=value" texts, as for process; `scale` 1.0 = 100 %.
int RunSnapshot(const std::string& modulePath, const std::string& pngPath, const std::vector<std::string>& settings,
                double scale, std::ostream& out, std::ostream& err);

} // namespace VHost
