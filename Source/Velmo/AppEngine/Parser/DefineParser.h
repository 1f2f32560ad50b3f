#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

// The table of DEFINE definitions: a new element name standing for a base element type
// with default attributes ("base_type" included). One thread; not copyable (MergeFrom
// copies definitions).
class CDefineParser
{
public:
    explicit CDefineParser(Core::IMessageLog* log);
    CDefineParser(const CDefineParser&) = delete;
    CDefineParser& operator=(const CDefineParser&) = delete;
    virtual ~CDefineParser() = default;

    // Replaces any definition of `name`; a broken new definition leaves the name undefined.
    virtual void Define(const char* name, const Containers::IConstNamedAttributes& attributes);
    // Validates and stores a definition (called by Define).
    virtual void AddDefinition(const char* name, const Containers::IConstNamedAttributes& attributes);

    // Adds the defaults the element lacks; the base type (owned by the table) or null.
    const char* ApplyDefinition(const char* name, Containers::INamedAttributes& elementAttributes) const;
    const char* GetBaseType(const char* name) const;
    bool Undefine(const char* name);
    void ClearDefinitions() { definitions.clear(); }
    // Copies the definitions of `source` whose names this table lacks.
    void MergeFrom(const CDefineParser& source);
    std::size_t GetDefinitionsCount() const { return definitions.size(); }

protected:
    void SetDefineLog(Core::IMessageLog* newLog) { log = newLog; }

private:
    Core::IMessageLog* log;
    std::unordered_map<std::string, std::unique_ptr<Containers::CNamedAttributes>> definitions;
};

} // namespace Velmo::AppEngine
