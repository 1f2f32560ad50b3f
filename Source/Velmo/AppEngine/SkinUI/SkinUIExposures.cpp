#include "Velmo/AppEngine/SkinUI/SkinUIExposures.h"

#include <string>

#include "Velmo/AppEngine/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/DataModel/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::AppEngine::SkinUI
{

bool ExposePushedState(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CPushableWidgetState& state,
                       const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return true;
    const std::string name = std::string(id) + ".pushed";
    CSkinModelFactory& factory = handler.GetModelFactory();
    CSkinModelExposure* filter = factory.GetObjectFilter();
    if (filter != nullptr && !filter->Accepts(name.c_str()))
        return true;
    ISkinModel* model = factory.GetTargetModel() != nullptr ? factory.GetTargetModel() : factory.GetSkinModel();
    if (model == nullptr)
        return false;
    using State = DataModel::GUIWidgets::CPushableWidgetState;
    using Wrapper = DataModel::TCaptureValueWrapper<State, DataModel::Objects::IConstParamInfo,
                                                    DataModel::Objects::CParamInfo, bool, bool,
                                                    DataModel::DefaultGetValueConverter<bool, double, bool>>;
    auto* wrapper = new Wrapper(&state, &State::IsPushed, &State::SetPushed, &state.GetPushedChangedEvent());
    DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
    info.SetName("Pushed");
    info.SetMin(0);
    info.SetMax(1);
    info.SetDefault(state.IsPushed() ? 1 : 0);
    info.SetValueToText(new DataModel::Objects::CEnumToText("up;down", 0, false), 1);
    info.SetType(0);
    // The skin may push the widget: the wrapper is published writable.
    return model->AddParam(name.c_str(), wrapper, filter, 1);
}

} // namespace Velmo::AppEngine::SkinUI
