#include "Velmo/AppEngine/Scripting/ScriptXml.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/System/SafeFileRead.h"

namespace Velmo::AngelScriptEngine
{

namespace
{

using AngelScript::asIScriptContext;
using AngelScript::asIScriptEngine;
using AngelScript::asITypeInfo;

// Trees deeper than the parser accepts are not written either, so that whatever is written
// reads back; the printer and the document's destruction recurse per level.
constexpr int kMaxDepth = TINYXML2_MAX_ELEMENT_DEPTH;
// Shared children (a node reached twice) are written each time: this caps the total, so a
// tree of shared nodes cannot print an exponential document.
constexpr std::size_t kMaxWrittenNodes = std::size_t(1) << 20;
// Files larger than this are refused before they are read.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(64) << 20;

// The engine's "array<XmlNode@>" type, kept as engine user data once the binding registered it.
const char xmlArrayTypeTag = 0;
AngelScript::asPWORD XmlArrayTypeSlot() { return reinterpret_cast<AngelScript::asPWORD>(&xmlArrayTypeTag); }

// Releases that reach 0 while another node is being freed wait here, so that freeing a long
// chain of nodes loops instead of recursing once per level.
thread_local std::vector<CXmlNode*>* pendingXmlNodeFrees = nullptr;

void FreeXmlNode(CXmlNode* node)
{
    if (node->attributes != nullptr)
        node->attributes->Release();
    if (node->childNodes != nullptr)
        node->childNodes->Release();
    delete node;
}

// Warns through the engine's message callback, at the script line that made the call.
void WarnXml(asIScriptEngine* engine, const std::string& text)
{
    const char* section = "";
    int column = 0;
    int line = 0;
    if (asIScriptContext* context = AngelScript::asGetActiveContext())
        line = context->GetLineNumber(0, &column, &section);
    engine->WriteMessage(section != nullptr ? section : "", line, column, AngelScript::asMSGTYPE_WARNING,
                         text.c_str());
}

asIScriptEngine* XmlRunningEngine()
{
    asIScriptContext* context = AngelScript::asGetActiveContext();
    return context != nullptr ? context->GetEngine() : nullptr;
}

void XmlNodeFactory(AngelScript::asIScriptGeneric* generic)
{
    CXmlNode* node = CXmlNode::Create(generic->GetEngine());
    if (node == nullptr)
        if (asIScriptContext* context = AngelScript::asGetActiveContext())
            context->SetException("Cannot create XmlNode");
    *static_cast<CXmlNode**>(generic->GetAddressOfReturnLocation()) = node;
}

// --- document to script tree ---

CXmlNode* XmlNodeFromElement(asIScriptEngine* engine, int stringType, const tinyxml2::XMLNode& source, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    CXmlNode* node = CXmlNode::Create(engine);
    if (node == nullptr)
        return nullptr;
    node->name = source.Value() != nullptr ? source.Value() : "";
    if (source.ToComment() != nullptr)
        node->type = CXmlNode::kXmlComment;
    else if (source.ToText() != nullptr)
        node->type = CXmlNode::kXmlText;
    else if (const tinyxml2::XMLElement* element = source.ToElement())
    {
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next())
        {
            std::string value = attribute->Value();
            node->attributes->Set(attribute->Name(), &value, stringType);
        }
        for (const tinyxml2::XMLNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling())
        {
            CXmlNode* converted = XmlNodeFromElement(engine, stringType, *child, depth + 1);
            if (converted == nullptr)
            {
                node->Release();
                return nullptr;
            }
            node->childNodes->InsertLast(&converted);
            converted->Release();
        }
    }
    return node;
}

CXmlNode* XmlNodeFromDocument(asIScriptEngine* engine, tinyxml2::XMLDocument& document, const char* what)
{
    if (document.Error())
    {
        WarnXml(engine, std::string(what) + ": " + document.ErrorStr());
        return nullptr;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr)
        return nullptr;
    return XmlNodeFromElement(engine, engine->GetTypeIdByDecl("string"), *root, 1);
}

CXmlNode* XmlParse(const std::string& text)
{
    asIScriptEngine* engine = XmlRunningEngine();
    if (engine == nullptr)
        return nullptr;
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(text.c_str());
    return XmlNodeFromDocument(engine, document, "XmlParse");
}

CXmlNode* XmlParseFile(const std::string& file)
{
    asIScriptEngine* engine = XmlRunningEngine();
    if (engine == nullptr)
        return nullptr;
    const std::string path = CScriptFileRoots::ResolveForScript(engine, file);
    if (path.empty())
        return nullptr;
    // Only plain files of a sane size: a FIFO would block the open, a device never ends.
    std::string text;
    const CoreUtilities::EFileReadResult read = CoreUtilities::ReadRegularFile(path.c_str(), kMaxFileBytes, text);
    if (read != CoreUtilities::EFileReadResult::Ok)
    {
        if (read != CoreUtilities::EFileReadResult::Missing)
            WarnXml(engine, std::string("XmlParseFile: ") + CoreUtilities::DescribeFileReadResult(read) + ": " + file);
        return nullptr;
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(text.data(), text.size());
    return XmlNodeFromDocument(engine, document, "XmlParseFile");
}

// --- script tree to document ---

class CXmlWriter
{
public:
    CXmlWriter(asIScriptEngine* engine, tinyxml2::XMLDocument& document, bool sortAttributes)
        : document(document), stringType(engine->GetTypeIdByDecl("string")), sortAttributes(sortAttributes)
    {
    }

    // Whether the tree can be written: no node is its own ancestor, it nests no deeper than
    // a parse accepts and, counting shared nodes each time, holds at most kMaxWrittenNodes.
    // Walks without building anything, so that refusing a runaway tree is cheap.
    bool CanWrite(const CXmlNode& node)
    {
        if (++written > kMaxWrittenNodes || static_cast<int>(path.size()) >= kMaxDepth ||
            std::find(path.begin(), path.end(), &node) != path.end())
            return false;
        if (node.type != CXmlNode::kXmlElement)
            return true;
        path.push_back(&node);
        const AngelScript::asUINT count = node.childNodes->GetSize();
        bool ok = true;
        for (AngelScript::asUINT i = 0; i < count && ok; ++i)
            if (const CXmlNode* child = ChildAt(node, i))
                ok = CanWrite(*child);
        path.pop_back();
        return ok;
    }

    // The document's node for `node` (checked by CanWrite); null when it converts to
    // nothing (a kind that is neither element, comment nor text).
    tinyxml2::XMLNode* Convert(const CXmlNode& node)
    {
        if (node.type == CXmlNode::kXmlComment)
            return document.NewComment(node.name.c_str());
        if (node.type == CXmlNode::kXmlText)
            return document.NewText(node.name.c_str());
        if (node.type != CXmlNode::kXmlElement)
            return nullptr;
        tinyxml2::XMLElement* element = document.NewElement(node.name.c_str());
        WriteAttributes(node, *element);
        const AngelScript::asUINT count = node.childNodes->GetSize();
        for (AngelScript::asUINT i = 0; i < count; ++i)
            if (const CXmlNode* child = ChildAt(node, i))
                if (tinyxml2::XMLNode* converted = Convert(*child))
                    element->InsertEndChild(converted);
        return element;
    }

private:
    void WriteAttributes(const CXmlNode& node, tinyxml2::XMLElement& element) const
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string value;
        for (auto entry = node.attributes->begin(); entry != node.attributes->end(); entry++)
            if (!entry.GetKey().empty() && entry.GetValue(&value, stringType))
                pairs.emplace_back(entry.GetKey(), value);
        if (sortAttributes)
            std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, text] : pairs)
            element.SetAttribute(name.c_str(), text.c_str());
    }

    static const CXmlNode* ChildAt(const CXmlNode& node, AngelScript::asUINT index)
    {
        return *static_cast<CXmlNode* const*>(node.childNodes->At(index));
    }

    tinyxml2::XMLDocument& document;
    const int stringType;
    const bool sortAttributes;
    std::vector<const CXmlNode*> path;
    std::size_t written = 0;
};

// Fills `document` with the declaration and the tree of `xml`; false when there is nothing
// to write or the tree cannot be written.
bool BuildXmlDocument(asIScriptEngine* engine, const CXmlNode& xml, bool sortAttributes, tinyxml2::XMLDocument& document)
{
    CXmlWriter writer(engine, document, sortAttributes);
    if (!writer.CanWrite(xml))
    {
        WarnXml(engine, "XmlWrite: the tree holds a cycle or is too deep or too large");
        return false;
    }
    tinyxml2::XMLNode* root = writer.Convert(xml);
    if (root == nullptr)
        return false;
    document.InsertFirstChild(document.NewDeclaration());
    document.InsertEndChild(root);
    return true;
}

bool XmlWrite(const CXmlNode& xml, std::string& out, bool sortAttributes)
{
    asIScriptEngine* engine = XmlRunningEngine();
    if (engine == nullptr)
        return false;
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!BuildXmlDocument(engine, xml, sortAttributes, document))
        return false;
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    out = printer.CStr();
    return true;
}

bool XmlWriteFile(const CXmlNode& xml, const std::string& file, bool sortAttributes)
{
    asIScriptEngine* engine = XmlRunningEngine();
    if (engine == nullptr)
        return false;
    const std::string path = CScriptFileRoots::ResolveForScript(engine, file, true);
    if (path.empty())
        return false;
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!BuildXmlDocument(engine, xml, sortAttributes, document))
        return false;
    // The quota learns the size once the document is written.
    const std::uint64_t before = CScriptFileRoots::ChargeOf(path);
    if (!CScriptFileRoots::ChargeForScript(AppEngine::SkinDataEntryBytes, file))
        return false;
    const bool saved = document.SaveFile(path.c_str(), false) == tinyxml2::XML_SUCCESS;
    return CScriptFileRoots::SettleForScript(path, before, AppEngine::SkinDataEntryBytes) && saved;
}

} // namespace

CXmlNode* CXmlNode::Create(asIScriptEngine* engine)
{
    if (engine == nullptr)
        return nullptr;
    auto* arrayType = static_cast<asITypeInfo*>(engine->GetUserData(XmlArrayTypeSlot()));
    if (arrayType == nullptr)
        return nullptr;
    auto* node = new CXmlNode();
    node->attributes = AngelScript::CScriptDictionary::Create(engine);
    node->childNodes = AngelScript::CScriptArray::Create(arrayType);
    if (node->attributes == nullptr || node->childNodes == nullptr)
    {
        FreeXmlNode(node);
        return nullptr;
    }
    return node;
}

void CXmlNode::AddRef()
{
    AngelScript::asAtomicInc(refCount);
}

void CXmlNode::Release()
{
    if (AngelScript::asAtomicDec(refCount) != 0)
        return;
    if (pendingXmlNodeFrees != nullptr)
    {
        pendingXmlNodeFrees->push_back(this);
        return;
    }
    std::vector<CXmlNode*> pending;
    pendingXmlNodeFrees = &pending;
    FreeXmlNode(this);
    while (!pending.empty())
    {
        CXmlNode* next = pending.back();
        pending.pop_back();
        FreeXmlNode(next);
    }
    pendingXmlNodeFrees = nullptr;
}

bool RegisterXmlAPI(asIScriptEngine* engine)
{
    using namespace AngelScript;
    if (engine == nullptr)
        return false;
    // The nodes are made of the engine's dictionary and array: without them nothing is registered.
    if (engine->GetTypeInfoByName("dictionary") == nullptr || engine->GetTypeInfoByName("array") == nullptr ||
        engine->GetTypeIdByDecl("string") < 0)
        return false;
    CScriptFileRoots::Of(engine);

    engine->RegisterEnum("XmlNodeType");
    engine->RegisterEnumValue("XmlNodeType", "kXmlElement", CXmlNode::kXmlElement);
    engine->RegisterEnumValue("XmlNodeType", "kXmlComment", CXmlNode::kXmlComment);
    engine->RegisterEnumValue("XmlNodeType", "kXmlText", CXmlNode::kXmlText);

    engine->RegisterObjectType("XmlNode", 0, asOBJ_REF);
    engine->RegisterObjectBehaviour("XmlNode", asBEHAVE_FACTORY, "XmlNode@ f()", asFUNCTION(XmlNodeFactory), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("XmlNode", asBEHAVE_ADDREF, "void f()", asMETHOD(CXmlNode, AddRef), asCALL_THISCALL);
    engine->RegisterObjectBehaviour("XmlNode", asBEHAVE_RELEASE, "void f()", asMETHOD(CXmlNode, Release),
                                    asCALL_THISCALL);
    engine->RegisterObjectProperty("XmlNode", "XmlNodeType type", offsetof(CXmlNode, type));
    engine->RegisterObjectProperty("XmlNode", "string name", offsetof(CXmlNode, name));
    // Reference properties: scripts reach the dictionary and array but cannot replace them.
    engine->RegisterObjectProperty("XmlNode", "dictionary& attributes", offsetof(CXmlNode, attributes));
    engine->RegisterObjectProperty("XmlNode", "array<XmlNode@>& childNodes", offsetof(CXmlNode, childNodes));
    // The property keeps the array type alive as long as the engine.
    engine->SetUserData(engine->GetTypeInfoByDecl("array<XmlNode@>"), XmlArrayTypeSlot());

    engine->RegisterGlobalFunction("XmlNode@ XmlParseFile(const string& file)", asFUNCTION(XmlParseFile), asCALL_CDECL);
    engine->RegisterGlobalFunction("XmlNode@ XmlParse(const string& str)", asFUNCTION(XmlParse), asCALL_CDECL);
    engine->RegisterGlobalFunction("bool XmlWriteFile(const XmlNode& in xml,const string& file,bool sortAttributes=false)",
                                   asFUNCTION(XmlWriteFile), asCALL_CDECL);
    engine->RegisterGlobalFunction("bool XmlWrite(const XmlNode& in xml,string& out str,bool sortAttributes=false)",
                                   asFUNCTION(XmlWrite), asCALL_CDECL);
    return true;
}

} // namespace Velmo::AngelScriptEngine
