#include "Tools/vhost/VHostEditor.h"

#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostEngine.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace VHost
{

CEditorSession::CEditorSession() = default;

CEditorSession::~CEditorSession()
{
    Close();
    instance.reset();
    module.reset();
}

bool CEditorSession::Load(const std::string& modulePath, const std::vector<std::string>& settings, std::string& error,
                          int& exitCode)
{
    exitCode = 2;
    module = std::make_unique<CModule>();
    if (!module->Load(modulePath, error))
        return false;
    const CEffect* effect = module->GetEffect();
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
    for (const std::string& setting : settings)
    {
        const size_t equals = setting.find('=');
        if (equals == std::string::npos)
        {
            error = "bad setting \"" + setting + "\" (name=value)";
            return false;
        }
        if (!instance->SetParameter(setting.substr(0, equals), setting.substr(equals + 1), error))
            return false;
    }
    instance->Pump();
    return true;
}

bool CEditorSession::Open(double scale, std::string& error)
{
    services = nullptr;
    uint32_t size = 0;
    const void* table = nullptr;
    if (instance == nullptr ||
        instance->Parameters()->GetCustomData(VelmoExt::AAXPlugin::EditorHostID, 8, static_cast<void*>(&table), &size) != AAX_SUCCESS ||
        size != 8 || table == nullptr)
    {
        error = "the module has no editor";
        return false;
    }
    services = static_cast<const VelmoExt::AAXPlugin::SEditorHostServices*>(table);
    if (services->version < 1 || !services->open(instance->Parameters(), scale))
    {
        services = nullptr;
        error = "the module has no editor to show (no skin, or its skin did not load)";
        return false;
    }
    open = true;
    return true;
}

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

int RunEdit(const std::string& modulePath, std::ostream& out, std::ostream& err)
{
    CEditorSession session;
    std::string error;
    int code = 0;
    if (!session.Load(modulePath, {}, error, code))
    {
        err << "vhost: " << error << "\n";
        return code;
    }
    if (!session.Open(1.0, error))
    {
        err << "vhost: " << modulePath << ": " << error << "\n";
        return 1;
    }
    if (!session.Services()->startDisplay())
    {
        err << "vhost: no X display to show the editor on (is DISPLAY set?)\n";
        return 1;
    }
    // The presenter shows windows made or changed from now on: open the editor again.
    session.Close();
    if (!session.Open(1.0, error))
    {
        err << "vhost: " << modulePath << ": " << error << "\n";
        return 1;
    }
    out << "editor open; close its window (or press Ctrl+C) to quit" << std::endl;
    // The instance plays silence in real time while the editor runs on this thread.
    CInstance& instance = session.Instance();
    CEngine engine({&instance}, 512, true);
    // Ctrl+C (or a termination signal) ends the session as closing the window does.
    std::atomic<bool>& stop = StopRequest();
    engine.SetStopFlag(&stop);
    const auto* services = session.Services();
    void* parameters = instance.Parameters();
    engine.Run(std::vector<IBlockSource*>{nullptr}, std::vector<IBlockSink*>{nullptr},
               std::numeric_limits<size_t>::max() / 4, {}, [&] {
                   services->run(0);
                   if (!services->isOpen(parameters))
                       stop = true;
               });
    session.Close();
    services->stopDisplay();
    return 0;
}

int RunSnapshot(const std::string& modulePath, const std::string& pngPath, const std::vector<std::string>& settings,
                double scale, std::ostream& out, std::ostream& err)
{
    CEditorSession session;
    std::string error;
    int code = 0;
    if (!session.Load(modulePath, settings, error, code))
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
