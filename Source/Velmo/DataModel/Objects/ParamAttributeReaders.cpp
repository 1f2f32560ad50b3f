/*
 * Turns an attribute word into a number by a linear search of a fixed table, with a fallback for
 * absent or unknown words.
 */
#include "Velmo/DataModel/Objects/ParamAttributeReaders.h"

#include <cstring>

namespace Velmo::DataModel::Objects
{

namespace
{
struct WordValue
{
    const char* word;
    int value;
};

template <size_t N>
int LookUp(const char* text, const WordValue (&table)[N], int fallback)
{
    // A missing attribute arrives as null, which strcmp must not be given.
    if (!text)
        return fallback;
    for (const WordValue& entry : table)
        if (std::strcmp(text, entry.word) == 0)
            return entry.value;
    return fallback;
}

// No word here gives 6, so that result always means the fallback: "exp" gives 7, but "Exp" gives
// 6.
constexpr WordValue kResponseCurves[] = {
    {"exp", 7},   {"log", 5},  {"exp1", 10}, {"log1", 2},   {"exp2", 11},
    {"log2", 1},  {"exp3", 12}, {"log3", 0}, {"square", 8}, {"square_root", 4},
};
} // namespace

int ParseResponseCurve(const Containers::IConstNamedAttributes& attributes)
{
    return LookUp(attributes.GetValue("response_curve"), kResponseCurves, 6);
}

} // namespace Velmo::DataModel::Objects
