#include "Tools/vhost/VHostEditor.h"

#include "Tools/vhost/VHostModule.h"

#include "Platform/AAX/AAXEffectGUI.h"

namespace VHost
{
namespace
{
// Loads the module and asks its effect for an editor object; tells on `err` why the editor
// cannot be shown and gives the exit code. An editor object, when one comes, is not kept.
int ShowNoEditor(const std::string& modulePath, std::ostream& err)
{
    CModule module;
    std::string error;
    if (!module.Load(modulePath, error))
    {
        err << "vhost: " << error << "\n";
        return 2;
    }
    const CEffect* effect = module.GetEffect();
    void* gui = nullptr;
    if (effect)
        if (auto proc = effect->procs.find(AAX_eProcPtrID_Create_EffectGUI); proc != effect->procs.end() && proc->second)
            gui = proc->second();
    // A view object shows an instance's editor, and this build's instances have none.
    delete static_cast<AAX_IEffectGUI*>(gui);
    err << "vhost: " << modulePath << ": the module has no editor\n";
    return 1;
}
} // namespace

int RunEdit(const std::string& modulePath, std::ostream& out, std::ostream& err)
{
    return ShowNoEditor(modulePath, err);
}

int RunSnapshot(const std::string& modulePath, const std::string& pngPath, const std::vector<std::string>& settings,
                std::ostream& out, std::ostream& err)
{
    for (const std::string& setting : settings)
        if (setting.find('=') == std::string::npos)
        {
            err << "vhost: bad setting \"" << setting << "\" (name=value)\n";
            return 1;
        }
    return ShowNoEditor(modulePath, err);
}

} // namespace VHost
