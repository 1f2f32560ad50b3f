#pragma once

// The GUI action that lets the user pick a colour through the system's colour dialog: the
// three params named by "color_id" followed by ".r", ".g" and ".b" (0..1 each) follow the
// colour live while the dialog is open and return to their start values when it is cancelled.
// GUI thread only.

#include <string>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/Dialogs/ColorDialog.h"

namespace Velmo::DataModel::Objects
{
class IConstAction;
}
namespace Velmo::GUI
{
class IWidget;
}
namespace Velmo::AppEngine
{
class CSkinModelFactory;
}

namespace Velmo::AppEngine::GUIActions
{

// The objects a modal GUI action looks up in the skin: the widget that hosts it (the dialog's
// owner) and the actions that bracket a user gesture of the skin, each null when absent.
struct CGuiCaptureTargets
{
    GUI::IWidget* widget = nullptr;
    DataModel::Objects::IConstAction* beginCapture = nullptr;
    DataModel::Objects::IConstAction* endCapture = nullptr;

    // Silent lookups; true in every case.
    bool ConnectGuiCaptureTargets(IAppModelConnect& model);
    void Clear() { *this = CGuiCaptureTargets{}; }
};

class CLaunchColorDialogAction : public CBaseCustomAction
{
public:
    explicit CLaunchColorDialogAction(const char* colorId) : colorId(colorId != nullptr ? colorId : "") {}
    // True only when the three params were found.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

    // Sets each present param to its byte / 255 (single precision), red, green, blue.
    class CColorCallback : public GUI::Dialogs::IColorDialogCallback
    {
    public:
        void OnColorChanged(const GUI::Dialogs::RGB& colour) override;

        DataModel::ICaptureParam* red = nullptr;
        DataModel::ICaptureParam* green = nullptr;
        DataModel::ICaptureParam* blue = nullptr;
    };

private:
    CColorCallback callback;
    std::string colorId;
    CGuiCaptureTargets targets;
    // Set while the dialog is open: a second run meanwhile returns at once.
    bool running = false;
};

class CLaunchColorDialogActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CLaunchColorDialogActionFactory; }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velmo::AppEngine::GUIActions
