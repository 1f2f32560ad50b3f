/*
 * Gives the caller its own duplicate of the text that GetValue returns at that moment.
 */
#include "Velmo/DataModel/Objects/ReadOnlyString.h"

#include "Velmo/CoreUtilities/StringFunctions.h"

namespace Velmo::DataModel::Objects
{

char* CReadOnlyString::GetValueAsText() const
{
    return CoreUtilities::DuplicateString(GetValue());
}

} // namespace Velmo::DataModel::Objects
