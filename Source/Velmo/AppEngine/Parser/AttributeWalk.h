#pragma once

#include <memory>

#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::AppEngine
{

// Calls f(name, value) for every pair of the set, in the set's own order. The set must not
// change during the walk.
template <class F>
void ForEachAttribute(const Containers::IConstNamedAttributes& attributes, F&& f)
{
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(attributes.CreateValuesIterator());
    if (!names || !values)
        return;
    for (names->Begin(), values->Begin(); !names->IsAtEnd() && !values->IsAtEnd(); names->Next(), values->Next())
        f(names->GetValue(), values->GetValue());
}

} // namespace Velmo::AppEngine
