#pragma once

// The drop-down list over an area that draws nothing: the same menu, wheel, keys and reset as
// the image drop-down list. UI thread only.

#include "Velmo/GUIWidgets/GUIImageParamDropDownList.h"
#include "Velmo/GUIWidgets/GUIInvisibleActionButton.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamDropDownList : public TParamDropDownList<CGUIInvisibleActionButton>
{
public:
    using TParamDropDownList::TParamDropDownList;
};

} // namespace Velmo::DataModel::GUIWidgets
