#pragma once

#include <string>

namespace AngelScript
{
class asIScriptEngine;
class CScriptArray;
class CScriptDictionary;
} // namespace AngelScript

namespace Velmo::AngelScriptEngine
{

// The script type "XmlNode": one node of an XML tree that scripts read, build and write
// (RegisterXmlAPI in ScriptAPIs.h). A counted reference that starts at 1 and is not garbage
// collected. Trees are meant to be trees: the writers refuse a node that is its own ancestor,
// and releasing a deep chain frees it without deep recursion. A tree belongs to one thread.
struct CXmlNode
{
    enum EType
    {
        kXmlElement = 0,
        kXmlComment = 1,
        kXmlText = 2
    };

    // A new element with an empty name, attributes and children, in `engine` (which must
    // have "dictionary" and the XML binding registered); null when it cannot be made.
    static CXmlNode* Create(AngelScript::asIScriptEngine* engine);

    void AddRef();
    void Release();

    // Fields reached by scripts as properties (hence public and in a standard layout).
    int type = kXmlElement;
    // Tag name, comment text or text content.
    std::string name;
    // Attribute names to "string" values; owned reference, never null while the node lives.
    AngelScript::CScriptDictionary* attributes = nullptr;
    // "array<XmlNode@>" of the children in document order; owned reference, never null.
    AngelScript::CScriptArray* childNodes = nullptr;
    int refCount = 1;
};

} // namespace Velmo::AngelScriptEngine
