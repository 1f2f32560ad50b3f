#pragma once

// Counts of a widget that a skin's model may drive and that size a paint (positions of an
// axis, points of a path, subdivision lines): a writable integer object under the element's
// id whose writes stay within the positions a paint may draw, whatever its descriptor says.
// Loading thread only.

#include <limits>
#include <string>

#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"

namespace Velmo::AppEngine::SkinUI
{

// id + "." + prefix + suffix over the owner's getter and setter: range 0 to the int maximum,
// the element's prefix + suffix + "." range attributes winning, default the current count.
// True when the element has no id or the name is not wanted.
template <class Owner>
bool ExposePaintCount(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                      const char* prefix, const char* suffix, Owner& owner, int (Owner::*getter)() const,
                      void (Owner::*setter)(int))
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    const std::string name = DerivedParams::NameFor(factory, attributes, prefix, suffix);
    if (name.empty())
        return true;
    const DerivedParams::SFixed fixed{.suffix = suffix,
                                      .type = DerivedParams::EParamType::kInteger,
                                      .min = 0,
                                      .max = double(std::numeric_limits<int>::max()),
                                      .defaultValue = double((owner.*getter)()),
                                      .rangeAttributes = true};
    using Wrapper =
        DataModel::TCaptureValueWrapper<Owner, DataModel::Objects::IConstParamInfo, DataModel::Objects::CParamInfo, int,
                                        int, DataModel::DefaultGetValueConverter<int, double, int>>;
    auto* wrapper = new Wrapper(&owner, getter, setter);
    wrapper->SetWriteLimits(0, DataModel::kMaxExposedPositionsCount);
    const bool described = DerivedParams::PrepareInfo(factory, attributes, prefix, fixed, name, wrapper->GetInfo());
    return factory.GetSkinModel()->AddParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && described;
}

// The same as the exposure of a table row (the row's name is the suffix).
template <class Owner, int (Owner::*Getter)() const, void (Owner::*Setter)(int)>
bool ExposePaintCountRow(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                         const char* prefix, Owner& owner, const UIAttributeTables::TExposure<Owner>& exposure)
{
    return ExposePaintCount(handler, attributes, prefix, exposure.name, owner, Getter, Setter);
}

} // namespace Velmo::AppEngine::SkinUI
