#pragma once

// The mux function of a multi-curve link, chosen by the element's "mux_function": "+" sums
// the source curves, "-" subtracts the later ones from the first, "/" divides the first by
// the later ones and "*" multiplies them. Any other text keeps the link's sum.

#include <memory>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Math/NFunctionsAggregate.h"

namespace Velmo::DataModel::Objects
{
class CMultipleCaptureCurveLink;
}

namespace Velmo::AppEngine
{

// A new empty operation, borrowing its entries, for the text (compared exactly); null for
// any other text and for null.
std::unique_ptr<Math::TNFunctionsAggregate<Math::IFunction>> CreateMuxFunction(const char* text);

// Gives the link the operation that the element's "mux_function" names (the link keeps a
// clone); without one the link is left as it is.
void ApplyMuxFunction(DataModel::Objects::CMultipleCaptureCurveLink& link,
                      const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine
