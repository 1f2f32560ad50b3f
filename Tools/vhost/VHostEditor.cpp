/*
 * Opens a module's editor without a full host, either to write it to a PNG or to show it on a
 * display while the engine plays. Both ways start with CEditorSession, which loads the module and
 * owns the one instance, and reach the editor through a table of functions that the module hands
 * out. RunSnapshot then opens the editor in the session itself. RunEdit gives the instance to
 * CEditorOnDisplay, which also acts as the engine's main waiter, so that one thread serves both
 * the window and the engine.
 */
#include "Tools/vhost/VHostEditor.h"

#include "Tools/vhost/VHostEngine.h"
#include "Tools/vhost/VHostFiles.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace VHost
{

const VelmoExt::AAXPlugin::SEditorHostServices* EditorServices(CInstance& instance, std::string& error)
{
    uint32_t size = 0;
    const void* table = nullptr;
    // The module writes the address of its table into `table` itself, hence the 8 bytes and the
    // check that exactly 8 came back. The table is not copied, so the result must not outlive the
    // module.
    if (instance.Parameters()->GetCustomData(VelmoExt::AAXPlugin::EditorHostID, 8, static_cast<void*>(&table), &size) !=
            AAX_SUCCESS ||
        size != 8 || table == nullptr)
    {
        error = "the module has no editor";
        return nullptr;
    }
    return static_cast<const VelmoExt::AAXPlugin::SEditorHostServices*>(table);
}

CEditorSession::CEditorSession() = default;

CEditorSession::~CEditorSession()
{
    // The order matters: closing the editor needs the instance, and the instance runs code that
    // lives in the module.
    Close();
    instance.reset();
    module.reset();
}

bool CEditorSession::Load(const std::string& modulePath, const SInstanceSetup& setup, std::string& error,
                          int& exitCode)
{
    // The code is set ahead of the steps it stands for, so that each can simply return false: 1
    // for a bad state file or setup, 2 for the module. It is still 1 after a success, so read it
    // only on failure.
    exitCode = 1;
    if (!setup.loadStatePath.empty() && ::access(setup.loadStatePath.c_str(), R_OK) != 0)
    {
        error = "state file not found: " + setup.loadStatePath;
        return false;
    }
    exitCode = 2;
    module = std::make_unique<CModule>();
    if (!module->Load(modulePath, error))
        return false;
    const CEffect* effect = module->GetEffect();
    // Stereo in and out is preferred; a module without it, say mono only, runs with the first
    // component it declared.
    const CComponent* component = effect ? effect->FindComponent(2, 2) : nullptr;
    if (component == nullptr && effect != nullptr && !effect->components.empty())
        component = effect->components.front();
    if (component == nullptr)
    {
        error = modulePath + ": the module describes no component";
        return false;
    }
    instance = std::make_unique<CInstance>(*effect, *component, 48000.0);
    if (!instance->Create(error))
        return false;
    exitCode = 1;
    return ApplySetup(*instance, setup, error);
}

bool CEditorSession::Open(double scale, std::string& error)
{
    services = instance != nullptr ? EditorServices(*instance, error) : nullptr;
    if (services == nullptr)
        return false;
    if (services->version < 1 || !services->open(instance->Parameters(), scale))
    {
        services = nullptr;
        error = "the module has no editor to show (no skin, or its skin did not load)";
        return false;
    }
    open = true;
    return true;
}

// Does nothing unless the editor is open, so it can be called twice, as the destructor may do.
void CEditorSession::Close()
{
    if (open && services != nullptr && instance != nullptr)
        services->close(instance->Parameters());
    open = false;
}

bool CEditorSession::GetSize(int& width, int& height) const
{
    return open && services->getSize(instance->Parameters(), &width, &height);
}

bool CEditorSession::WritePNG(const std::string& path) const
{
    return open && services->writePNG(instance->Parameters(), path.c_str());
}

namespace
{
// The services of the editor being shown, for a stop request from another thread; cleared
// before the module can go.
std::mutex shownLock;
const VelmoExt::AAXPlugin::SEditorHostServices* shownServices = nullptr;
} // namespace

// The lock makes this wait for a WakeForStop still inside the table, so the module can be unloaded
// afterwards. The pointer is cleared only if it is this object's own; another display may have
// replaced it.
CEditorOnDisplay::~CEditorOnDisplay()
{
    Close();
    std::lock_guard<std::mutex> hold(shownLock);
    if (shownServices == services)
        shownServices = nullptr;
}

void CEditorOnDisplay::WakeForStop()
{
    std::lock_guard<std::mutex> hold(shownLock);
    if (shownServices != nullptr)
        shownServices->wake(true);
}

bool CEditorOnDisplay::Show(CInstance& target, std::string& error)
{
    Close();
    services = EditorServices(target, error);
    if (services == nullptr)
        return false;
    if (services->version < 4)
    {
        error = "the module's editor host services are too old to show on a display";
        services = nullptr;
        return false;
    }
    instance = &target;
    {
        // Published before the stop flag is tested. If the stopping thread sets the flag first and
        // then calls WakeForStop, a stop is either seen by the test below or finds the table here;
        // the other order would leave a gap.
        std::lock_guard<std::mutex> hold(shownLock);
        shownServices = services;
    }
    // A stop asked for before the services were known: nothing opens.
    if (StopRequest().load())
    {
        error = "stopped before the editor opened";
        return false;
    }
    void* parameters = instance->Parameters();
    if (!services->open(parameters, 1.0))
    {
        error = "the module has no editor to show (no skin, or its skin did not load)";
        return false;
    }
    if (!services->startDisplay())
    {
        services->close(parameters);
        error = "no X display to show the editor on (is DISPLAY set?)";
        return false;
    }
    // The presenter shows windows made or changed from now on: the editor opens again.
    services->close(parameters);
    if (!services->open(parameters, 1.0))
    {
        services->stopDisplay();
        error = "the module has no editor to show (no skin, or its skin did not load)";
        return false;
    }
    // Set only once everything is up. Close ignores a display that is not shown, so each failure
    // above has to undo its own steps.
    shown = true;
    return true;
}

bool CEditorOnDisplay::Serve()
{
    if (!shown)
        return false;
    services->run(0);
    return services->isOpen(instance->Parameters());
}

void CEditorOnDisplay::Close()
{
    if (!shown)
        return;
    shown = false;
    services->close(instance->Parameters());
    services->stopDisplay();
}

void CEditorOnDisplay::WaitUntil(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    // A wake posted to the window layer after the editor closed would stay in its queue, and
    // its wait would come back at once from then on.
    if (!shown)
    {
        closedWaiter.WaitUntil(deadline);
        return;
    }
    uint32_t milliseconds = std::numeric_limits<uint32_t>::max();
    if (deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - std::chrono::steady_clock::now());
        // Rounded up, so that the wait does not end just short of the deadline: 1500 microseconds
        // become 2 ms. A passed deadline gives 0, and one hour is the cap, so a longer wait may
        // return early.
        milliseconds = left.count() <= 0 ? 0u : uint32_t(std::min<int64_t>((left.count() + 999) / 1000, 3600000));
    }
    services->wait(milliseconds);
}

void CEditorOnDisplay::Wake(bool finished)
{
    // At the end of a run the user's open menus and dialogs are dismissed, so that the GUI
    // thread comes back to the engine.
    if (services != nullptr)
        services->wake(finished);
    // Both waiters are woken, because WaitUntil chooses between them by `shown`, which is not
    // consulted here.
    closedWaiter.Wake(finished);
}

int RunEdit(const SEditOptions& options, std::ostream& out, std::ostream& err)
{
    std::string error;
    // Checked before anything loads, so that a bad path shows up now and not after the editing is
    // done.
    if (!options.saveStatePath.empty() && !CheckWritablePath(options.saveStatePath, "state file", error))
    {
        err << "vhost: " << error << "\n";
        return 1;
    }
    CEditorSession session;
    int code = 0;
    if (!session.Load(options.modulePath, options.setup, error, code))
    {
        err << "vhost: " << error << "\n";
        return code;
    }
    CInstance& instance = session.Instance();
    // Declared after the session, so it is destroyed first, while the instance and module still
    // exist.
    CEditorOnDisplay display;
    if (!display.Show(instance, error))
    {
        err << "vhost: " << options.modulePath << ": " << error << "\n";
        return 1;
    }
    out << "editor open; close its window (or press Ctrl+C) to quit" << std::endl;
    // The instance plays silence in real time while the editor runs on this thread. Ctrl+C
    // (or a termination signal) ends the session as closing the window does.
    CEngine engine({&instance}, 512, true);
    std::atomic<bool>& stop = StopRequest();
    engine.SetStopFlag(&stop);
    engine.SetMainWaiter(&display);
    // The editor's own waits serve its window; the feeder's turns would only wake it idly.
    engine.SetTurnPerFeed(false);
    // A null source and sink stand for silence in and no output kept. The length is practically
    // endless: the run ends through the stop flag, which the callback sets once Serve finds the
    // window closed.
    engine.Run(std::vector<IBlockSource*>{nullptr}, std::vector<IBlockSink*>{nullptr},
               std::numeric_limits<size_t>::max() / 4, {}, [&] {
                   if (!display.Serve())
                       stop = true;
               });
    display.Close();
    if (!options.saveStatePath.empty())
    {
        if (!instance.SaveState(options.saveStatePath, error))
        {
            err << "vhost: " << error << "\n";
            return 1;
        }
        out << "state saved to " << options.saveStatePath << "\n";
    }
    return 0;
}

int RunSnapshot(const std::string& modulePath, const std::string& pngPath, const std::vector<std::string>& settings,
                double scale, std::ostream& out, std::ostream& err)
{
    CEditorSession session;
    std::string error;
    int code = 0;
    // Only the settings are passed on, so no state file, slots or strings apply to a snapshot.
    if (!session.Load(modulePath, SInstanceSetup{.settings = settings}, error, code))
    {
        err << "vhost: " << error << "\n";
        return code;
    }
    if (!session.Open(scale, error))
    {
        err << "vhost: " << modulePath << ": " << error << "\n";
        return 1;
    }
    // Two refresh periods of the skin's timers, so that values and meters show.
    session.Services()->run(120);
    int width = 0, height = 0;
    session.GetSize(width, height);
    if (!session.WritePNG(pngPath))
    {
        err << "vhost: cannot write " << pngPath << "\n";
        return 1;
    }
    out << pngPath << ": " << width << " x " << height << "\n";
    return 0;
}

} // namespace VHost
