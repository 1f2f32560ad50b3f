/*
 * Applies what a skin's root element says to the widget that hosts the skin.
 * ApplySkinRootAttributes drives it: light mode goes to the handler, then the right click action,
 * background picture and size go to the host, and last the opacity and loaded state become objects
 * of the skin's model. The picture is loaded before the size is settled, because its own size is
 * used when the element gives neither width nor height. A named right click action is connected by
 * a link command, as it is looked up in the finished model.
 */
#include "Velmo/AppEngine/SkinUI/Windows/SkinUISkinRoot.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUITextImage.h"
#include "Velmo/AppEngine/SkinWidget.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/ImageGraphics.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;

// Set on the host when the right click attribute is present but empty. An absent attribute leaves
// the host's command alone instead.
class CNoAction : public Core::ICommand
{
public:
    void Execute() override {}
};

// Hands the action named by the element to the host once the model is linked.
class CRightClickConnect : public Core::TIReturnCommand<bool>
{
public:
    // The id is copied because the command runs after the attributes have been read. The factory
    // and the host are held by reference and must outlive linking.
    CRightClickConnect(CSkinModelFactory& factory, ISkinWidget& host, const char* id)
        : factory(factory), host(host), id(id)
    {
    }
    bool Execute() override
    {
        IAppObjectsDictionary* objects = factory.GetObjectsDictionary();
        DataModel::Objects::IConstAction* action =
            objects != nullptr ? GetActionById(*objects, id.c_str(), true) : nullptr;
        // A cast of null gives null, so the one test below covers a missing dictionary, an unknown
        // id and an action that is not a command.
        auto* command = dynamic_cast<Core::ICommand*>(action);
        if (command == nullptr)
            return false;
        host.SetRightClickAction(command);
        return true;
    }

private:
    CSkinModelFactory& factory;
    ISkinWidget& host;
    std::string id;
};

// A given size, the whole text a number (-1 otherwise and beyond a billion either way).
int StrictLength(const Attributes& attributes, const UIAttributeTables::SAttributeRule& rule)
{
    // The range test is negated so that NaN, which fails both comparisons, also gives -1. It comes
    // before the cast because converting a double that int cannot hold is undefined. Fractions are
    // cut toward zero: 12.7 gives 12, and -1.5 gives -1, which callers take as not given.
    const double value = UIAttributeTables::ReadAttribute(attributes, rule).real;
    if (!(value > -1e9 && value < 1e9))
        return -1;
    return static_cast<int>(value);
}

// Without a filter nothing is wanted, so the window objects are made only for names the filter
// exposes.
bool Wanted(CSkinUIElementsHandler& handler, const char* name)
{
    CSkinModelExposure* filter = handler.GetModelFactory().GetObjectFilter();
    return filter != nullptr && filter->IsExposed(name);
}

bool ExposeWindowObjects(CSkinUIElementsHandler& handler, ISkinWidget& host, const Attributes& attributes)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    ISkinModel* model = factory.GetBuildModel();
    // Only the top level of a skin without a parent UI describes the window. Elsewhere there is
    // nothing to add, which counts as success.
    if (model == nullptr || handler.GetParentSkinUI() != nullptr || !handler.IsTopLevel())
        return true;
    bool result = true;
    // An object already in the model under this name is kept.
    if (Wanted(handler, "window.opacity") && model->GetObjects().Find("window.opacity") == nullptr)
    {
        using Wrapper = DataModel::Objects::TCaptureValueWrapper<ISkinWidget, DataModel::Objects::IConstParamInfo,
                                                                 DataModel::Objects::CParamInfo, double, double>;
        auto* wrapper = new Wrapper(&host, &ISkinWidget::GetSkinOpacity, &ISkinWidget::SetSkinOpacity);
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetName("Window Opacity");
        info.SetType(2);
        info.SetMin(0);
        info.SetMax(1);
        // The default is the opacity the host has now, not a fixed 1.
        info.SetDefault(host.GetSkinOpacity());
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.2f", false, "{value}"), 1);
        // The calls stand left of && so that they still run after an earlier failure.
        result = factory.ReadObjectInfoAttributes(info, attributes, "window.opacity") && result;
        result = model->AddParam("window.opacity", wrapper, factory.GetObjectFilter(), 1) && result;
    }
    if (Wanted(handler, "window.loaded") && model->GetObjects().Find("window.loaded") == nullptr)
    {
        using Wrapper = DataModel::Objects::TConstCaptureValueWrapper<
            ISkinWidget, DataModel::Objects::IConstParamInfo, DataModel::Objects::CParamInfo, bool>;
        // This wrapper has no setter: the model can read the loaded state and gets the host's
        // change event, but cannot write it.
        auto* wrapper = new Wrapper(&host, &ISkinWidget::IsLoaded, &host.GetLoadedChangedEvent());
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetName("Window Loaded");
        info.SetType(0);
        info.SetMin(0);
        info.SetMax(1);
        info.SetDefault(0);
        info.SetValueToText(new DataModel::Objects::CEnumToText("Not loaded;Loaded", 0, false), 1);
        result = model->AddConstParam("window.loaded", wrapper, factory.GetObjectFilter(), 1) && result;
    }
    return result;
}

} // namespace

bool ApplySkinRootAttributes(CSkinUIElementsHandler& handler, ISkinWidget* host, const Attributes& attributes)
{
    // Done before the host test, so light mode applies even without a host.
    handler.SetLightMode(UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kLightMode));
    if (host == nullptr)
        return true;
    bool result = true;

    if (const char* id = UIAttributeTables::ReadText(attributes, UIAttributeTables::Rules::kRightClickAction))
    {
        if (id[0] == '\0')
            host->SetRightClickCommand(new CNoAction, 1);
        else
            handler.GetModelFactory().AddLinkCommand(new CRightClickConnect(handler.GetModelFactory(), *host, id));
    }

    // A background picture replaces the colour; its size is the skin's unless it is tiled only.
    Core::C2DSize natural(-1, -1);
    std::unique_ptr<Graphics::ISharedImageResource> picture, mouseMask;
    LoadImageAttribute(handler, attributes, {UIAttributeTables::Rules::kBackgroundImage.name}, picture, mouseMask);
    if (picture != nullptr)
    {
        auto* background = new Graphics::CImageGraphics();
        // The graphics takes both images over; the mask may be null.
        background->SetImage(picture.release(), mouseMask.release());
        const bool repeat = UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kRepeat);
        const bool stretch = UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kStretch);
        if (repeat)
            background->SetMode(Graphics::CImageGraphics::kModeTile);
        // Set after tiling, so stretch wins when both flags are given, and the picture's size then
        // counts as the natural one.
        if (stretch)
            background->SetMode(Graphics::CImageGraphics::kModeStretch);
        background->FitSizeToImage();
        if (!repeat || stretch)
            natural = background->GetSize();
        host->SetBackground(background);
    }

    const int width = StrictLength(attributes, UIAttributeTables::Rules::kGivenWidth);
    const int height = StrictLength(attributes, UIAttributeTables::Rules::kGivenHeight);
    if (GUI::ILightWidget* root = host->GetLightWidget(); root != nullptr)
    {
        // Starting from the current size keeps a side that is not given. With a 400 by 300 root, a
        // 640 by 480 picture and only a width of 200 at factor 1, the result is 200 by 300: one
        // given side is enough to ignore the picture's size.
        Core::C2DSize size = root->GetSize();
        const double factor = handler.GetPixelScaleFactor();
        if (width != -1 || height != -1)
        {
            if (width != -1)
                size.width = std::clamp(ScaleLength(width, factor), 0, Graphics::kMaxPictureSide);
            if (height != -1)
                size.height = std::clamp(ScaleLength(height, factor), 0, Graphics::kMaxPictureSide);
        }
        else if (natural.width >= 0)
            size = natural;
        if (size != root->GetSize())
        {
            // The native widget is sized first, then the root explicitly, so the root gets its
            // size even when the host has no native widget.
            if (GUI::IWidget* native = host->GetWidget())
                native->SetSize(size);
            root->SetSize(size);
        }
    }
    return ExposeWindowObjects(handler, *host, attributes) && result;
}

} // namespace Velmo::AppEngine::SkinUI
