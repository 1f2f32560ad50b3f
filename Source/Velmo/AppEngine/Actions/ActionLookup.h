#pragma once

// Typed lookups of the objects a custom action works on, through the model connection it is
// given. With a log, an absent id logs "<id>: Unknown identifier (object does not exist)." and
// an object of another kind "<id>: Unknown <typeWord> identifier (wrong object type).", both as
// errors; without a log the lookup is silent.

#include <string>
#include <vector>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngine
{

// Attributes that several custom actions read, each declared once: the custom property an
// action works on, the folders and files it lists (a ';' list of root folders, wildcards
// given or named by a string, the file types a list takes).
namespace ActionRules
{
using ModelAttributes::ERead;
using ModelAttributes::SAttributeRule;
inline constexpr SAttributeRule kPropertyId{"property_id", ERead::kText};
inline constexpr SAttributeRule kRootPath{"root_path", ERead::kText};
inline constexpr SAttributeRule kWildcards{"wildcards", ERead::kText};
inline constexpr SAttributeRule kWildcardsStringId{"wildcards_string_id", ERead::kText};
inline constexpr SAttributeRule kFileTypes{"file_types", ERead::kText};
} // namespace ActionRules

// The object under `id` seen through `interfaceId`, or null.
void* GetInterfaceById(IAppModelConnect& model, const char* id, Core::IMessageLog* log, const char* typeWord,
                       const char* interfaceId);

template <class I>
I* GetObjectById(IAppModelConnect& model, const char* id, Core::IMessageLog* log, const char* typeWord)
{
    return static_cast<I*>(GetInterfaceById(model, id, log, typeWord, Runtime::TInterfaceId<I>::Get()));
}

template <class I>
I* GetObjectById(IAppModelConnect& model, const std::string& id, Core::IMessageLog* log, const char* typeWord)
{
    return GetObjectById<I>(model, id.c_str(), log, typeWord);
}

// As GetObjectById, but an empty id asks for no object: null, and nothing is logged.
template <class I>
I* GetOptionalObjectById(IAppModelConnect& model, const std::string& id, Core::IMessageLog* log, const char* typeWord)
{
    return id.empty() ? nullptr : GetObjectById<I>(model, id, log, typeWord);
}

// `text` split at `separator`, every piece kept (empty ones included); "" gives one empty piece.
std::vector<std::string> SplitAll(const std::string& text, char separator);

// The paths of a ';' list of root folders, normalised, empty ones left out.
std::vector<std::string> RootPaths(const std::string& list);

// The string's text; "" for a null string or value.
std::string TextOf(const DataModel::IConstCaptureString* text);

// `path` normalised (Velmo::System::NormalizePath).
std::string NormalizedPath(const std::string& path);


// The objects named by a ';' list of ids, in order, null for each id that names none; empty for
// an empty list.
template <class I>
std::vector<I*> GetObjectsByIds(IAppModelConnect& model, const std::string& ids, Core::IMessageLog* log,
                                const char* typeWord)
{
    std::vector<I*> objects;
    if (!ids.empty())
        for (const std::string& id : SplitAll(ids, ';'))
            objects.push_back(GetObjectById<I>(model, id.c_str(), log, typeWord));
    return objects;
}

} // namespace Velmo::AppEngine
