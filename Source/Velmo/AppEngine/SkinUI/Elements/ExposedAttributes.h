#pragma once

// The exposure of the attributes that an element family's table marks as exposed.

#include <cstddef>

#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

namespace Velmo::AppEngine::UIAttributeTables
{

// A row's param over the target's getter and setter; `Changed`, when given, is the target's
// change event of that property (else the param notifies its own writes).
template <class Target, auto Getter, auto Setter, auto Changed = nullptr>
bool ExposeThrough(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                   const char* prefix, Target& target, const TExposure<Target>& exposure)
{
    DerivedParams::SFixed fixed{exposure.name, exposure.type, exposure.min, exposure.max,
                                static_cast<double>((target.*Getter)()), exposure.words};
    fixed.rangeAttributes = exposure.rangeAttributes;
    Core::IEventProvider* event = nullptr;
    if constexpr (Changed != nullptr)
        event = &(target.*Changed)();
    return DerivedParams::AddParam(handler.GetModelFactory(), attributes, prefix, fixed, target, Getter, Setter, event);
}

// Publishes the exposed rows of `table` in their order, under the element's id and `prefix`.
// False when one of them failed (the others are still built).
template <class Target, std::size_t N>
bool ExposeAttributes(CSkinUIElementsHandler& handler, const TAttribute<Target> (&table)[N],
                      const Containers::IConstNamedAttributes& attributes, Target& target,
                      const char* prefix = nullptr)
{
    bool result = true;
    for (const TAttribute<Target>& row : table)
        if (row.exposure.name != nullptr && row.exposure.expose != nullptr)
            result = row.exposure.expose(handler, attributes, prefix, target, row.exposure) && result;
    return result;
}

} // namespace Velmo::AppEngine::UIAttributeTables
