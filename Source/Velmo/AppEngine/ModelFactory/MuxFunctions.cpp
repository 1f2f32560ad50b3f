/*
 * Maps a one-character operator text to a new function aggregate and hands it to a curve link,
 * where null at any stage means that the link is not touched.
 */
#include "Velmo/AppEngine/ModelFactory/MuxFunctions.h"

#include <cstring>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/DataModel/Objects/MultipleCaptureCurveLink.h"
#include "Velmo/Math/FunctionsOperation.h"

namespace Velmo::AppEngine
{

std::unique_ptr<Math::TNFunctionsAggregate<Math::IFunction>> CreateMuxFunction(const char* text)
{
    namespace FL = Math::FunctionsLibrary;
    // strcmp needs a real string, and an absent attribute can arrive here as null.
    if (text == nullptr)
        return nullptr;
    if (std::strcmp(text, "+") == 0)
        return std::make_unique<Math::TFunctionsOperation<&FL::Sum>>(0, 0);
    if (std::strcmp(text, "-") == 0)
        return std::make_unique<Math::TFunctionsOperation<&FL::Difference>>(0, 0);
    if (std::strcmp(text, "/") == 0)
        return std::make_unique<Math::TFunctionsOperation<&FL::Division>>(0, 0);
    if (std::strcmp(text, "*") == 0)
        return std::make_unique<Math::TFunctionsOperation<&FL::Product>>(0, 0);
    return nullptr;
}

void ApplyMuxFunction(DataModel::Objects::CMultipleCaptureCurveLink& link,
                      const Containers::IConstNamedAttributes& attributes)
{
    // The operation is destroyed when this if ends, so the link must rely on its own clone.
    if (const auto operation =
            CreateMuxFunction(ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kMuxFunction)))
        link.SetOperation(*operation);
}

} // namespace Velmo::AppEngine
