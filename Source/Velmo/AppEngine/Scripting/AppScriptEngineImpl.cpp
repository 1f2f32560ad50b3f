/*
 * Exposes the objects of an application's dictionary to AngelScript as a tree of global proxy
 * objects, and compiles the script snippets attached to those objects. Dotted ids are first split
 * into a temporary node tree. PreCompile walks that tree to register a script type per distinct
 * shape, BuildScriptModel walks a freshly built one to create the proxies and register them as
 * globals, and CompileScripts then builds the module and the queued commands, so the calls belong
 * in that order after Initialize. The proxies live in one root scope and keep their addresses,
 * because the library holds raw pointers to them. When a collection changes, the dictionary is
 * read again and the existing proxies are brought into line instead of being replaced.
 */
#include "Velmo/AppEngine/Scripting/AppScriptEngineImpl.h"

#include <angelscript.h>
#include <angelscript/scripthandle.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/CustomWidgetWrapper.h"
#include "Velmo/AppEngine/Scripting/ASActionProxy.h"
#include "Velmo/AppEngine/Scripting/ASCollectionProxy.h"
#include "Velmo/AppEngine/Scripting/ASCommand.h"
#include "Velmo/AppEngine/Scripting/ASCurveProxy.h"
#include "Velmo/AppEngine/Scripting/ASEventProxy.h"
#include "Velmo/AppEngine/Scripting/ASParamProxy.h"
#include "Velmo/AppEngine/Scripting/ASPropertyProxy.h"
#include "Velmo/AppEngine/Scripting/ASProxyBase.h"
#include "Velmo/AppEngine/Scripting/ASProxyKinds.h"
#include "Velmo/AppEngine/Scripting/ASStringProxy.h"
#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"
#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"
#include "Velmo/Containers/ConstIterator.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Runtime/ConstDynamicObjectsDictionary.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using K = CASProxyBase::EKind;

// A snippet's command; the engine compiles its script later and must hear when the owner
// destroys it first (a refused object takes its command with it).
class CASAppScriptEngine::CPendingCommand : public AngelScriptEngine::CASCommand
{
public:
    explicit CPendingCommand(CASAppScriptEngine* owner) : owner(owner) {}
    // A set owner means the command is still queued, so its entry must be blanked before the
    // memory goes. CompileScripts and Disconnect clear the owner when they take the command off
    // the queue.
    ~CPendingCommand() override
    {
        if (owner != nullptr)
            owner->ForgetCommand(this);
    }
    CASAppScriptEngine* owner;
};

// One name of the split ids. The tree lives only for the duration of one build or update pass and
// borrows the dictionary's objects.
struct CASAppScriptEngine::SNode
{
    // The map sorts by name, so member order in signatures and slot order in proxies do not depend
    // on the order in which the dictionary lists its ids.
    std::map<std::string, std::unique_ptr<SNode>> named;
    // Keys keep their brackets and sort as text, so "[10]" comes before "[2]". Code that needs the
    // position must parse the key with ReadIndex and not count iterations.
    std::map<std::string, std::unique_ptr<SNode>> indexed;
    // Stays null for a node that exists only as a prefix of longer ids and has no dictionary entry
    // of its own.
    Runtime::IDynamicObject* object = nullptr;
    // The id with each index reduced to "[]", so all elements of a collection share one path.
    std::string path;
    std::string className;
    // Makes BuildScriptClass record the children as globals instead of forming a type for the node
    // itself.
    bool root = false;
};

namespace
{

using SNode = CASAppScriptEngine::SNode;

// Engine user data slot of the root scope handed over at destruction.
constexpr AS::asPWORD RootScopeUserDataKey = 0x524f4f54; // "ROOT"

// The library calls this while it destroys the engine. It drops the reference that the destructor
// of CASAppScriptEngine left in the user data slot.
void ReleaseRootScopeAtEnd(AS::asIScriptEngine* script)
{
    if (auto* scope = static_cast<CASProxyScope*>(script->GetUserData(RootScopeUserDataKey)))
        scope->Release();
}

// The names of an id: segments at ".", each split at "[" into a name and "[i]" pieces.
std::vector<std::string> SplitId(const std::string& id)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // The comparison includes the end of the string, so an empty id still gives one empty name and
    // "a." gives "a" and "". The result therefore has at least one entry, which GetObjectByPath
    // relies on when it reads names[0].
    while (start <= id.size())
    {
        std::size_t dot = id.find('.', start);
        if (dot == std::string::npos)
            dot = id.size();
        const std::string segment = id.substr(start, dot - start);
        std::size_t piece = 0;
        bool first = true;
        while (true)
        {
            const std::size_t bracket = segment.find('[', piece);
            const std::string text = segment.substr(piece, bracket == std::string::npos ? std::string::npos
                                                                                         : bracket - piece);
            // The search consumed the "[", so it is put back for every piece after the first:
            // "b[2]" is cut into "b" and "2]", and becomes "b" and "[2]".
            names.push_back(first ? text : "[" + text);
            first = false;
            if (bracket == std::string::npos)
                break;
            piece = bracket + 1;
        }
        start = dot + 1;
    }
    return names;
}

// Finds or creates the child for one name, choosing the indexed map for names that start with "[".
// The class name is taken only when the node is created.
SNode* AddChild(SNode& node, std::string name, const std::string& path, const std::string& className)
{
    // "default" is a script keyword and could not be registered as a member, so such a child
    // appears under another name.
    if (name == "default")
        name = "defaultValue";
    std::map<std::string, std::unique_ptr<SNode>>* children = &node.named;
    if (!name.empty() && name[0] == '[')
    {
        // An unclosed index such as "[2" gives null, and the caller then drops the rest of that
        // id.
        if (name.back() != ']')
            return nullptr;
        children = &node.indexed;
    }
    std::unique_ptr<SNode>& child = (*children)[name];
    if (!child)
    {
        child = std::make_unique<SNode>();
        child->className = className;
    }
    child->path = path;
    return child.get();
}

// Walks or creates one node per name and puts the object on the last one. For "a.b[2].c" the paths
// on the way are "a", "a.b", "a.b[]" and "a.b[].c". Ids may arrive in any order, since a node made
// as a prefix receives its object when its own id comes.
void AddModelObject(SNode& root, const std::string& id, Runtime::IDynamicObject* object,
               const std::unordered_map<std::string, std::string>& classNames)
{
    SNode* node = &root;
    std::string path;
    for (const std::string& name : SplitId(id))
    {
        if (!name.empty() && name[0] == '[')
            path += "[]";
        else
            path += (path.empty() ? "" : ".") + name;
        // Class names are looked up by the collapsed path, so one entry for "a.b[]" applies to
        // each element of "a.b".
        const auto found = classNames.find(path);
        node = AddChild(*node, name, path, found != classNames.end() ? found->second : std::string());
        if (node == nullptr)
            return;
    }
    node->object = object;
}

// Turns "[12]" into 12. "[]", "[1x]" and negative numbers are refused and leave index untouched.
bool ReadIndex(const std::string& key, int& index)
{
    if (key.size() < 3)
        return false;
    const std::string digits = key.substr(1, key.size() - 2);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // The upper bound of 16777216 keeps the cast to int lossless and limits how far a single key
    // can grow a collection. A number too large for strtol comes back as the largest long and is
    // refused here if that exceeds the bound.
    if (end == digits.c_str() || *end != '\0' || value < 0 || value > 1 << 24)
        return false;
    index = static_cast<int>(value);
    return true;
}

// Maps a proxy kind to its registration function. Only collections use elementType, and kinds
// without a case of their own, KindObject among them, are registered as plain objects.
bool RegisterKind(AS::asIScriptEngine* engine, int kind, const char* typeName, const char* nameSpace,
                  const char* elementType)
{
    switch (kind)
    {
    case K::KindParam: return RegisterParam(engine, typeName, nameSpace);
    case K::KindConstParam: return RegisterConstParam(engine, typeName, nameSpace);
    case K::KindString: return RegisterString(engine, typeName, nameSpace);
    case K::KindConstString: return RegisterConstString(engine, typeName, nameSpace);
    case K::KindCurve: return RegisterCurve(engine, typeName, nameSpace);
    case K::KindConstCurve: return RegisterConstCurve(engine, typeName, nameSpace);
    case K::KindSurface: return RegisterSurface(engine, typeName, nameSpace);
    case K::KindConstSurface: return RegisterConstSurface(engine, typeName, nameSpace);
    case K::KindProperty: return RegisterProperty(engine, typeName, nameSpace);
    case K::KindConstProperty: return RegisterConstProperty(engine, typeName, nameSpace);
    case K::KindGroup: return RegisterGroup(engine, typeName, nameSpace);
    case K::KindConstGroup: return RegisterConstGroup(engine, typeName, nameSpace);
    case K::KindAction: return RegisterAction(engine, typeName, nameSpace);
    case K::KindCollection: return RegisterCollection(engine, typeName, elementType, nameSpace);
    case K::KindEvent: return RegisterEvent(engine, typeName, nameSpace);
    default: return RegisterObject(engine, typeName, nameSpace);
    }
}

// The library cannot return a "ref" by value through a native call.
void GetObjectByIdFromScript(AS::asIScriptGeneric* call)
{
    auto* self = static_cast<CASAppScriptEngine*>(call->GetAuxiliary());
    const auto* id = static_cast<const std::string*>(call->GetArgObject(0));
    // The handle starts empty, so a refused call or a failed lookup returns a null ref to the
    // script.
    AS::CScriptHandle handle;
    if (self != nullptr && id != nullptr && !AngelScriptEngine::RefuseOnScriptThread())
        self->GetObjectByPath(*id, handle);
    call->SetReturnObject(&handle);
}

bool IsIdentifier(const std::string& name)
{
    static const char* const keywords[] = {
        "and",    "abstract", "auto",     "bool",     "break",  "case",   "cast",   "catch",   "class",  "const",
        "continue", "default", "do",      "double",   "else",   "enum",   "explicit", "external", "false", "final",
        "float",  "for",      "from",     "funcdef",  "function", "get",  "if",     "import",  "in",     "inout",
        "int",    "interface", "int8",    "int16",    "int32",  "int64",  "is",     "mixin",   "namespace", "not",
        "null",   "or",       "out",      "override", "private", "property", "protected", "return", "set", "shared",
        "super",  "switch",   "this",     "true",     "try",    "typedef", "uint",  "uint8",   "uint16", "uint32",
        "uint64", "void",     "while",    "xor"};
    // Longer names would reach the library's messages in full (as a type of an argument) while
    // script text can never name them.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) ||
        name.size() > static_cast<std::size_t>(AngelScriptEngine::SScriptTextLimits::MaxNameChars))
        return false;
    // The cast matters because isalnum is undefined for negative values, which plain char can hold
    // for bytes above 127.
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    for (const char* keyword : keywords)
        if (name == keyword)
            return false;
    return true;
}

// The library refuses a name already used in the global namespace and then refuses to build
// anything: such objects get no global.
bool IsFreeGlobalName(AS::asIScriptEngine* engine, const std::string& name)
{
    if (!IsIdentifier(name))
        return false;
    // The type lookup starts from the engine's default namespace, so that is switched to the
    // global one here. The two loops below enumerate every namespace and have to compare it
    // themselves.
    Detail::CDefaultNamespace global(engine, "");
    if (engine->GetTypeInfoByName(name.c_str()) != nullptr)
        return false;
    for (AS::asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
    {
        AS::asIScriptFunction* function = engine->GetGlobalFunctionByIndex(i);
        if (function != nullptr && name == function->GetName() &&
            (function->GetNamespace() == nullptr || *function->GetNamespace() == '\0'))
            return false;
    }
    for (AS::asUINT i = 0; i < engine->GetGlobalPropertyCount(); ++i)
    {
        const char* existing = nullptr;
        const char* nameSpace = nullptr;
        if (engine->GetGlobalPropertyByIndex(i, &existing, &nameSpace) >= 0 && existing != nullptr &&
            name == existing && (nameSpace == nullptr || *nameSpace == '\0'))
            return false;
    }
    return true;
}

// Whether "Ns::Name" (or "Name") is a registered type; asks without the parser, which would
// report a missing type as an error.
bool TypeExists(AS::asIScriptEngine* engine, const std::string& typeName)
{
    // Splitting at the last "::" keeps nested namespaces whole: "A::B::C" is looked up as "C" in
    // "A::B".
    const std::size_t colons = typeName.rfind("::");
    const std::string nameSpace = colons == std::string::npos ? "" : typeName.substr(0, colons);
    const std::string name = colons == std::string::npos ? typeName : typeName.substr(colons + 2);
    Detail::CDefaultNamespace scope(engine, nameSpace.c_str());
    return engine->GetTypeInfoByName(name.c_str()) != nullptr;
}

// A model child can share its name with a method or property that the proxy type already has. Such
// a child must not be registered a second time under that name.
bool IsFreeMemberName(AS::asITypeInfo* type, const std::string& name)
{
    if (type == nullptr || !IsIdentifier(name) || type->GetMethodByName(name.c_str()) != nullptr)
        return false;
    for (AS::asUINT i = 0; i < type->GetPropertyCount(); ++i)
    {
        const char* existing = nullptr;
        if (type->GetProperty(i, &existing) >= 0 && existing != nullptr && name == existing)
            return false;
    }
    return true;
}

// The child pointers lie directly behind the proxy's own bytes. RegisterScriptModelClass computes
// its property offsets from the same GetProxySize, so the two must change together.
void** SlotsOf(void* object, int kind)
{
    return reinterpret_cast<void**>(static_cast<char*>(object) + GetProxySize(kind));
}

} // namespace

CASAppScriptEngine::CASAppScriptEngine()
    : changeBeginCommand(this, &CASAppScriptEngine::OnCollectionChangeBegin),
      changeEndCommand(this, &CASAppScriptEngine::OnCollectionChangeEnd)
{
}

CASAppScriptEngine::~CASAppScriptEngine()
{
    Disconnect();
    // The module's globals live in the root scope's blocks, and the destructors of what the
    // scripts leave still read them while the library's engine shuts down (here, or on the
    // last script thread that holds it): the scope goes with the library's engine.
    if (rootScope != nullptr && engine.GetEngine() != nullptr)
    {
        rootScope->DisconnectAll();
        // This passes on the reference held by rootScope, which is why the member is cleared
        // below: releasing it here as well would drop it twice.
        engine.GetEngine()->SetUserData(rootScope, RootScopeUserDataKey);
        engine.GetEngine()->SetEngineUserDataCleanupCallback(ReleaseRootScopeAtEnd, RootScopeUserDataKey);
        rootScope = nullptr;
    }
    // Has nothing to do after the hand-over above, and releases the scope directly when there is
    // no library engine to take it.
    ReleaseRootScope();
    engine.Destroy();
}

// The wrapper is newly allocated and not kept here. A null widget gives a null host.
AppEngine::ICustomWidgetHost* CASAppScriptEngine::CreateCustomWidgetHost(AppEngine::ICustomWidget* widget)
{
    return widget != nullptr ? new AppEngine::CCustomWidgetWrapper(widget) : nullptr;
}

// May be called again: whatever an earlier call set up is torn down first. On failure the library
// engine is destroyed, so later calls find GetEngine() null.
bool CASAppScriptEngine::Initialize(const AppEngine::SAppScriptEngineOptions* options)
{
    Disconnect();
    ReleaseRootScope();
    engine.Destroy();
    // Without options both the garbage collector and the just-in-time compiler are switched on.
    const bool gc = options == nullptr || options->garbageCollector;
    const bool jit = options == nullptr || options->justInTimeCompiler;
    if (!engine.Create(nullptr, gc, jit))
    {
        engine.Destroy();
        return false;
    }
    AS::asIScriptEngine* script = engine.GetEngine();
    // Collections are not in the list because their type needs an element type. They are
    // registered per shape in RegisterScriptModelClass, so a collection without elements has no
    // type at all.
    static constexpr int order[] = {K::KindObject,       K::KindEvent,         K::KindConstParam, K::KindParam,
                                    K::KindConstCurve,   K::KindCurve,         K::KindConstSurface,
                                    K::KindSurface,      K::KindConstProperty, K::KindProperty,
                                    K::KindConstGroup,   K::KindGroup,         K::KindConstString,
                                    K::KindString,       K::KindAction};
    bool result = true;
    // The call stands before "&& result" so that the remaining kinds are still attempted after one
    // fails.
    for (const int kind : order)
        result = RegisterKind(script, kind, nullptr, "Ve", nullptr) && result;
    if (!result)
    {
        engine.Destroy();
        return false;
    }
    script->RegisterGlobalFunction("ref@ getObjectById(const string &in)", AS::asFUNCTION(GetObjectByIdFromScript),
                                   AS::asCALL_GENERIC, this);
    engine.ImportNamespace("Ve::GUI");
    return true;
}

// Takes effect once. A call before Initialize returns without setting the flag, so it does not use
// up that one chance.
void CASAppScriptEngine::SetSkinFile(const char* skinFile, const char* baseFolder)
{
    if (skinFileSet || engine.GetEngine() == nullptr)
        return;
    skinFileSet = true;
    const bool fromFile = skinFile != nullptr && *skinFile != '\0';
    // With a skin file its parent folder is used and baseFolder is ignored: "/skins/a/main.xml"
    // gives "/skins/a".
    std::string folder = fromFile ? std::filesystem::path(skinFile).parent_path().string()
                                  : std::string(baseFolder != nullptr ? baseFolder : "");
    // Only a skin that comes from a file may run system commands.
    engine.SetSystemCommandAllowed(fromFile);
    AngelScriptEngine::CScriptFileRoots* roots = AngelScriptEngine::CScriptFileRoots::Of(engine.GetEngine());
    // The error_code overload of absolute does not throw. On failure it returns an empty path, and
    // an empty folder then ends at the check below without adding a root.
    std::error_code error;
    if (!folder.empty())
        folder = std::filesystem::absolute(folder, error).lexically_normal().string();
    // A skin's scripts write only into the skin's own data folder (the rule is stated in
    // SkinDataFolders.h); a skin without a file or folder writes nowhere.
    const std::string skin =
        fromFile ? std::filesystem::absolute(skinFile, error).lexically_normal().string() : folder;
    // Set before the early return, so that a skin without a folder also gets its write folder
    // decided here.
    engine.SetWriteFolder(AppEngine::GetSkinDataFolder(skin, true));
    if (folder.empty())
        return;
    engine.AddAllowedRoot(folder.c_str());
    if (roots != nullptr)
        roots->SetBaseFolder(folder.c_str());
    AngelScriptEngine::AddScriptFileRoot(engine.GetEngine(), folder.c_str());
}

// Fills the tree from all names of the dictionary. A missing iterator leaves just the empty root.
// The class names matter only for the PreCompile pass, since the walks that create and update
// objects do not read them.
void CASAppScriptEngine::BuildTree(SNode& root, const Runtime::IConstDynamicObjectsDictionary& dictionary)
{
    root.root = true;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.CreateNamesIterator());
    if (!names)
        return;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
        if (const char* name = names->GetValue())
            AddModelObject(root, name, dictionary.Find(name), classNames);
}

// Registers types but creates no objects. Names that cannot be used are reported to the log and do
// not make the call fail.
bool CASAppScriptEngine::PreCompile(const AppEngine::IConstAppObjectsDictionary& dictionary, Core::IMessageLog* log)
{
    if (log != nullptr)
        engine.SetMessageLog(log); // the skin's report, for registrations and script exceptions
    SNode root;
    BuildTree(root, dictionary);
    // The sum of the top-level counts sizes the root scope that BuildScriptModel creates later.
    rootObjectCount = BuildScriptClass(root, log).second;
    return true;
}

// Returns the script type name for a node and how many objects it counts for, which is 1 below the
// root. Children are handled first, because the parent's signature and its property declarations
// need their type names.
std::pair<std::string, int> CASAppScriptEngine::BuildScriptClass(SNode& node, Core::IMessageLog* log)
{
    std::vector<SMember> members;
    for (auto& [name, child] : node.named)
    {
        if (name.empty())
            continue;
        auto [type, count] = BuildScriptClass(*child, log);
        if (count != 0 && !type.empty())
            members.push_back({count, type, name});
    }
    std::string elementType;
    int elementCount = 0;
    // The first element in text order stands for all of them, so the script type of a collection
    // follows that element's shape and the others are not examined.
    if (!node.indexed.empty() && !node.indexed.begin()->first.empty())
        std::tie(elementType, elementCount) = BuildScriptClass(*node.indexed.begin()->second, log);
    // A type that does not exist (a collection without elements) would make the library
    // refuse every later build: such members and elements stay unreachable.
    if (!elementType.empty() && engine.GetEngine() != nullptr && !TypeExists(engine.GetEngine(), elementType))
        elementType.clear();
    if (engine.GetEngine() != nullptr)
        std::erase_if(members, [this](const SMember& m) { return !TypeExists(engine.GetEngine(), m.typeName); });
    if (node.root)
    {
        int count = 0;
        for (const SMember& member : members)
        {
            // The root gets no type. Its children's types are kept by name until CreateGlobals
            // declares the globals with them.
            globalTypes[member.name] = member.typeName;
            count += member.count;
        }
        return {std::string(), count};
    }
    const int kind = ResolveProxyKind(node.object);
    const std::string baseName = GetScriptTypeName(kind);
    const std::string nameSpace = "Ve";
    // A leaf uses the base type that Initialize registered. A class name set for it is not
    // considered.
    if (members.empty() && elementType.empty())
        return {"Ve::" + baseName, 1};
    // Kept for CreateScriptObject, which passes it on as blocksPerElement. Inner collections at
    // the same collapsed path share one entry, whichever outer element they are in.
    if (kind == K::KindCollection && !elementType.empty() && !node.path.empty())
        elementCounts[node.path] = elementCount;
    if (engine.GetEngine() == nullptr)
        return {"Ve::" + baseName, 1};
    // Two nodes share a class when these texts are equal. A node of base type Base with children b
    // and a of type Ve::Leaf gives "Base{Ve::Leaf a;Ve::Leaf b;}", and an element type E adds
    // "E[];" in front. Nested shapes take part through their own type names.
    std::string signature = baseName + "{";
    if (!elementType.empty())
        signature += elementType + "[];";
    for (const SMember& member : members)
        signature += member.typeName + " " + member.name + ";";
    signature += "}";
    std::string className;
    const auto known = classSignatures.find(signature);
    if (known != classSignatures.end())
        className = known->second;
    else
    {
        // Disconnect clears the signatures but not the counter, so a shape registered afterwards
        // gets a new name and cannot collide with a class the library still holds.
        className = "_" + baseName + "Class" + std::to_string(++classCounter);
        classSignatures[signature] = className;
        RegisterScriptModelClass(kind, className, nameSpace.c_str(), members, elementType);
    }
    std::string typeNamespace = nameSpace;
    // A requested name produces a further class with the same members in the global namespace,
    // beside the generated one. If the name cannot be used, the generated class stays in force.
    if (!node.className.empty())
    {
        const auto user = userClasses.find(node.className);
        // The map has to be asked first: once this name has been registered it is no longer free,
        // and IsFreeGlobalName alone would refuse every later node of the same class.
        if (user == userClasses.end() && !IsFreeGlobalName(engine.GetEngine(), node.className))
        {
            if (log != nullptr)
                log->LogMessage(Core::IMessageLog::MessageWarning,
                                (node.path + ": " + node.className + " cannot name a script class").c_str(), 0);
        }
        else if (user == userClasses.end())
        {
            userClasses[node.className] = signature;
            RegisterScriptModelClass(kind, node.className, "", members, elementType);
            className = node.className;
            typeNamespace.clear();
        }
        else if (user->second == signature)
        {
            className = node.className;
            typeNamespace.clear();
        }
        else if (log != nullptr)
        {
            // The first definition keeps the name. A node of a different shape falls back to its
            // generated class, and both signatures go into the warning.
            const std::string text = node.path + " is incompatible with previous definition of " + node.className +
                                     ":\n" + signature + "\nvs\n" + user->second;
            log->LogMessage(Core::IMessageLog::MessageWarning, text.c_str(), 0);
        }
    }
    return {typeNamespace.empty() ? className : typeNamespace + "::" + className, 1};
}

// Registers the proxy type itself, then one property for each member, at the offset where the
// block holds that child's pointer.
void CASAppScriptEngine::RegisterScriptModelClass(int kind, const std::string& className, const char* nameSpace,
                                                  const std::vector<SMember>& members, const std::string& elementType)
{
    AS::asIScriptEngine* script = engine.GetEngine();
    RegisterKind(script, kind, className.c_str(), nameSpace, elementType.c_str());
    const int base = GetProxySize(kind);
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        Detail::CDefaultNamespace scope(script, nameSpace);
        // A skipped member still uses up its index, so the members after it keep their offsets.
        if (!IsFreeMemberName(script->GetTypeInfoByName(className.c_str()), members[i].name))
            continue;
        // Read-only handles: a script cannot reseat a slot, whose object the scope owns.
        const std::string declaration = members[i].typeName + "@ const " + members[i].name;
        // With 8-byte pointers, members 0, 1 and 2 lie at base, base + 8 and base + 16.
        script->RegisterObjectProperty(className.c_str(), declaration.c_str(),
                                       base + static_cast<int>(sizeof(void*) * i));
    }
}

// Needs a preceding PreCompile for the global types and the scope size. The dictionary is kept by
// pointer, so it must stay alive until Disconnect or the next build.
bool CASAppScriptEngine::BuildScriptModel(const AppEngine::IConstAppObjectsDictionary& dictionary, int)
{
    objects = &dictionary;
    SNode root;
    BuildTree(root, dictionary);
    // A repeated build keeps the scope, because the registered globals point into it.
    if (rootScope == nullptr)
    {
        rootScope = new CASProxyScope(rootObjectCount);
        rootScope->SetInitialized(true);
    }
    CreateGlobals(root, nullptr);
    // Once these are cleared, only names that already have a global are handled by a further
    // build. New ones need another PreCompile.
    globalTypes.clear();
    classNames.clear();
    // The library keeps every class registered: the signatures stay so that a second build
    // reuses the classes instead of registering them again.
    return true;
}

// Creates and registers a global for each top-level name that has a usable type. Names that fail
// are left out of globalObjects, so later updates pass over them.
void CASAppScriptEngine::CreateGlobals(SNode& root, Core::IMessageLog* log)
{
    AS::asIScriptEngine* script = engine.GetEngine();
    for (auto& [name, child] : root.named)
    {
        const auto known = globalObjects.find(name);
        if (known != globalObjects.end())
        {
            // A later build of the same model: the global stays, its sub-objects follow.
            UpdateObjects(*child, *rootScope, known->second);
            continue;
        }
        const auto type = globalTypes.find(name);
        if (type == globalTypes.end() || script == nullptr)
            continue;
        const std::string declaration = type->second + " " + name;
        if (!IsFreeGlobalName(script, name) || !TypeExists(script, type->second))
        {
            if (log != nullptr)
                log->LogMessage(Core::IMessageLog::MessageError,
                                (declaration + ": cannot create script object;").c_str(), 0);
            continue;
        }
        void* object = CreateScriptObject(*child, *rootScope, log);
        // The library stores this address and does not copy the object, so the proxy has to stay
        // where it is for as long as scripts can run.
        if (object != nullptr && script->RegisterGlobalProperty(declaration.c_str(), object) >= 0)
            globalObjects[name] = object;
    }
}

// Builds the proxy for a node and everything below it. Named children are created in the same
// scope as their parent, while each collection element has a scope of its own that holds its
// subtree.
void* CASAppScriptEngine::CreateScriptObject(SNode& node, CASProxyScope& scope, Core::IMessageLog* log)
{
    const int kind = ResolveProxyKind(node.object);
    SProxyServices services;
    services.engine = this;
    if (kind == K::KindCollection)
    {
        const auto count = elementCounts.find(node.path);
        services.blocksPerElement = count != elementCounts.end() ? count->second : 0;
        services.changeCommand = &changeEndCommand;
        // The begin and end commands drive collectionChangeDepth, through which
        // OnCollectionChangeEnd learns that a change is complete.
        services.countCommand = &changeBeginCommand;
    }
    // The count of named children is passed so that the block has room for one pointer each behind
    // the proxy.
    CASProxyBase* proxy = CreateProxy(scope, node.object, kind, node.named.size(), services);
    if (proxy == nullptr)
        return nullptr;
    if (kind == K::KindCollection)
    {
        auto* collection = static_cast<CASCollectionProxy*>(proxy);
        collection->ResizeElements(static_cast<int>(node.indexed.size()));
        for (auto& [key, child] : node.indexed)
        {
            int index = 0;
            if (!ReadIndex(key, index))
                continue;
            // Indexes can have gaps. Keys "[0]" and "[5]" first give two elements, and then index
            // 5 grows the collection to six, with 1 to 4 left without a root object.
            if (index >= collection->GetElementCount())
                collection->ResizeElements(index + 1);
            if (CASProxyScope* element = collection->GetElement(index))
            {
                element->SetInitialized(true);
                element->SetRoot(CreateScriptObject(*child, *element, log));
            }
        }
    }
    void** slots = SlotsOf(proxy, kind);
    std::size_t i = 0;
    // Slots are filled in the map's sorted order. A child whose proxy could not be created leaves
    // a null slot.
    for (auto& [name, child] : node.named)
        slots[i++] = CreateScriptObject(*child, scope, log);
    // Remembered because the block cannot grow later, even if the model node gains children.
    slotCounts[proxy] = node.named.size();
    return proxy;
}

// Walks the new tree and the existing proxies side by side. Proxies are never replaced here:
// collections are resized, and elements that are new receive fresh objects.
void CASAppScriptEngine::UpdateObjects(SNode& node, CASProxyScope& scope, void* object)
{
    if (object == nullptr)
        return;
    auto* proxy = static_cast<CASProxyBase*>(object);
    const int kind = proxy->GetKind();
    // The script type of a proxy is fixed at registration, so when the model object has become
    // another kind, the proxy and everything under it stay as they are.
    if (kind != ResolveProxyKind(node.object))
        return;
    if (kind == K::KindCollection)
    {
        auto* collection = static_cast<CASCollectionProxy*>(proxy);
        // Read before the resize to tell old elements from added ones. When a collection grows
        // from 2 to 4, indexes 0 and 1 are updated and 2 and 3 are created.
        const int remembered = collection->GetElementCount();
        collection->ResizeElements(static_cast<int>(node.indexed.size()));
        for (auto& [key, child] : node.indexed)
        {
            int index = 0;
            if (!ReadIndex(key, index))
                continue;
            if (index >= collection->GetElementCount())
                collection->ResizeElements(index + 1);
            CASProxyScope* element = collection->GetElement(index);
            if (element == nullptr)
                continue;
            // An element that existed but was never initialized has no objects to update, so it
            // takes the creating branch too.
            if (index < remembered && element->IsInitialized())
                UpdateObjects(*child, *element, element->GetRoot());
            else
            {
                element->SetInitialized(true);
                element->SetRoot(CreateScriptObject(*child, *element, nullptr));
            }
        }
    }
    // Only as many slots as the block has, whatever the model holds now.
    const auto slots = slotCounts.find(proxy);
    const std::size_t count = slots != slotCounts.end() ? slots->second : 0;
    std::size_t i = 0;
    for (auto& [name, child] : node.named)
    {
        if (i >= count)
            break;
        UpdateObjects(*child, scope, SlotsOf(proxy, kind)[i++]);
    }
}

void CASAppScriptEngine::OnCollectionChangeBegin()
{
    ++collectionChangeDepth;
}

// Refreshes the proxies only when the outermost change ends: begin, begin, end, end takes the
// depth through 1, 2, 1, 0 and causes one pass. An end without a begin leaves the depth at 0 and
// refreshes at once.
void CASAppScriptEngine::OnCollectionChangeEnd()
{
    if (collectionChangeDepth > 0)
        --collectionChangeDepth;
    if (collectionChangeDepth != 0 || objects == nullptr || rootScope == nullptr)
        return;
    SNode root;
    BuildTree(root, *objects);
    for (auto& [name, child] : root.named)
    {
        const auto known = globalObjects.find(name);
        // Only existing globals are followed. A top-level name that appears during a change gets
        // no global here.
        if (known != globalObjects.end())
            UpdateObjects(*child, *rootScope, known->second);
    }
}

// Builds the module first and then the queued snippets. Commands may be added and compiled in
// several rounds, since each call handles just what was queued since the last one.
bool CASAppScriptEngine::CompileScripts(Core::IMessageLog* log)
{
    if (!built)
    {
        // Set before the build, so the module is attempted once until Disconnect clears the flag.
        built = true;
        if (!engine.BuildModule(log))
            return false;
    }
    bool result = true;
    std::vector<SPending> queue;
    // Taking the queue into a local list keeps the loop valid if a command is added to pending
    // while snippets compile.
    queue.swap(pending);
    for (SPending& record : queue)
    {
        // The command was destroyed while it waited, and ForgetCommand blanked its entry.
        if (record.command == nullptr)
            continue;
        // The entry has left the queue, so the command's destructor must no longer call back into
        // this engine.
        record.command->owner = nullptr;
        if (record.command->GetScript() != nullptr)
            continue;
        AngelScriptEngine::IASScript* script =
            engine.CompileScript(record.code.c_str(), log, record.sectionName.c_str(), record.lineOffset);
        // One failing snippet does not stop the others. It only turns the overall result to false,
        // and its command receives a null script.
        if (script == nullptr)
            result = false;
        record.command->SetScript(script, 1);
    }
    return result;
}

bool CASAppScriptEngine::AddScriptFile(const char* path, Core::IMessageLog* log)
{
    return path != nullptr && engine.AddScriptFile(path, log);
}

bool CASAppScriptEngine::AddScriptSource(const char* name, const char* text, Core::IMessageLog* log, int firstLine)
{
    return name != nullptr && text != nullptr && engine.AddScriptSection(name, text, log, firstLine);
}

// The id must use the collapsed form, such as "a.b[]" for elements, and must be set before
// PreCompile to have an effect. The first class for an id wins, and a second call for it returns
// false.
bool CASAppScriptEngine::SetObjectClass(const char* objectId, const char* className)
{
    if (objectId == nullptr || className == nullptr || *objectId == '\0' || *className == '\0')
        return false;
    return classNames.emplace(objectId, className).second;
}

// Replaces the word "this" with the object's id so that a snippet can address its object through
// the globals. With "a.b", the text "this.x = thisOne;" becomes "a.b.x = thisOne;". The inserted
// name is not scanned again.
std::string CASAppScriptEngine::ReplaceThis(const std::string& code, const std::string& thisName)
{
    static constexpr char wordCharacters[] = "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM_1234567890";
    // strchr also finds the terminating zero, so a zero character must be excluded before the
    // search.
    auto isWord = [](char c) { return c != '\0' && std::strchr(wordCharacters, c) != nullptr; };
    std::string result;
    result.reserve(code.size());
    std::size_t i = 0;
    // Copies code[i] up to (not including) `end`, or to the end of the code.
    auto copyTo = [&](std::size_t end) {
        // Clamping lets callers pass npos or a position past the end, so an unterminated comment
        // or string is copied through to the end of the code.
        end = std::min(end, code.size());
        result.append(code, i, end - i);
        i = end;
    };
    while (i < code.size())
    {
        const char c = code[i];
        // Comments and string literals are copied as written.
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '/')
            copyTo(code.find('\n', i));
        else if (c == '/' && i + 1 < code.size() && code[i + 1] == '*')
        {
            const std::size_t end = code.find("*/", i + 2);
            // Adding 2 to npos would wrap around to 1, a position before i, so npos is passed on
            // unchanged.
            copyTo(end == std::string::npos ? end : end + 2);
        }
        else if (code.compare(i, 3, "\"\"\"") == 0)
        {
            // Triple quotes are tested before single ones. Otherwise the opening would be read as
            // an empty string followed by a new one, and a quote inside the text would end it too
            // early.
            const std::size_t end = code.find("\"\"\"", i + 3);
            copyTo(end == std::string::npos ? end : end + 3);
        }
        else if (c == '"' || c == '\'')
        {
            std::size_t end = i + 1;
            while (end < code.size() && code[end] != c)
                end += code[end] == '\\' ? 2 : 1;
            copyTo(end + 1);
        }
        else if (code.compare(i, 4, "this") == 0 && (i == 0 || !isWord(code[i - 1])) &&
                 (i + 4 >= code.size() || !isWord(code[i + 4])))
        {
            result += thisName;
            i += 4;
        }
        else
            result += code[i++];
    }
    return result;
}

// Returns the command at once, without a script; CompileScripts supplies that later. The queue
// keeps a plain pointer and does not own the command.
Core::ICommand* CASAppScriptEngine::AddScriptCommand(const char* text, const char* objectId, const char* path, int line)
{
    auto* command = new CPendingCommand(this);
    const std::string thisName = objectId != nullptr ? objectId : "";
    std::string code = text != nullptr ? text : "";
    // Without an object id there is nothing to stand for "this", and the code is queued unchanged.
    if (!thisName.empty())
        code = ReplaceThis(code, thisName);
    pending.push_back({std::move(code), path != nullptr && *path != '\0' ? path : "script", line, command});
    return command;
}

// Blanks the entry instead of erasing it; CompileScripts and Disconnect skip entries without a
// command.
void CASAppScriptEngine::ForgetCommand(CPendingCommand* command)
{
    for (SPending& record : pending)
        if (record.command == command)
            record.command = nullptr;
}

// Detaches from the model and forgets the type bookkeeping. The root scope stays, along with
// globalObjects and slotCounts, because the library's registered globals still point at its
// proxies.
void CASAppScriptEngine::Disconnect()
{
    built = false;
    for (SPending& record : pending)
        if (record.command != nullptr)
        {
            // The command may outlive this engine, so it must not keep a pointer back to it.
            record.command->owner = nullptr;
            record.command->SetScript(nullptr, 0);
        }
    pending.clear();
    if (rootScope != nullptr)
        rootScope->DisconnectAll();
    objects = nullptr;
    rootObjectCount = 0;
    globalTypes.clear();
    elementCounts.clear();
    classNames.clear();
    classSignatures.clear();
    userClasses.clear();
}

// Both maps hold addresses of proxies inside the scope, so they have to be emptied together with
// it.
void CASAppScriptEngine::ReleaseRootScope()
{
    if (rootScope == nullptr)
        return;
    rootScope->DisconnectAll();
    rootScope->Release();
    rootScope = nullptr;
    slotCounts.clear();
    globalObjects.clear();
}

// Answers from the dictionary of the last BuildScriptModel, and gives null before that call or
// after Disconnect.
Runtime::IDynamicObject* CASAppScriptEngine::FindObjectById(const char* id)
{
    return objects != nullptr && id != nullptr ? objects->Find(id) : nullptr;
}

// Resolves an id through the registered globals and their properties, not through the dictionary,
// so it reaches only what was registered with the library. An index piece such as "[2]" matches no
// property name, so an id inside a collection leaves the handle empty.
void CASAppScriptEngine::GetObjectByPath(const std::string& id, AS::CScriptHandle& handle)
{
    handle.Set(nullptr, nullptr);
    AS::asIScriptEngine* script = engine.GetEngine();
    if (script == nullptr || script->GetModuleCount() == 0)
        return;
    const std::vector<std::string> names = SplitId(id);
    void* current = nullptr;
    int typeId = 0;
    bool found = false;
    for (AS::asUINT i = 0; i < script->GetGlobalPropertyCount(); ++i)
    {
        const char* name = nullptr;
        const char* nameSpace = nullptr;
        int propertyType = 0;
        void* pointer = nullptr;
        if (script->GetGlobalPropertyByIndex(i, &name, &nameSpace, &propertyType, nullptr, nullptr, &pointer) >= 0 &&
            name != nullptr && names[0] == name && (nameSpace == nullptr || *nameSpace == '\0'))
        {
            // For a global the library reports the address of the object itself, so this pointer
            // is used directly, unlike the member slots below.
            current = pointer;
            typeId = propertyType;
            found = true;
            break;
        }
    }
    if (!found)
        return;
    for (std::size_t n = 1; n < names.size(); ++n)
    {
        AS::asITypeInfo* type = script->GetTypeInfoById(typeId);
        if (type == nullptr || current == nullptr)
            return;
        bool member = false;
        for (AS::asUINT p = 0; p < type->GetPropertyCount(); ++p)
        {
            const char* name = nullptr;
            int propertyType = 0;
            int offset = 0;
            if (type->GetProperty(p, &name, &propertyType, nullptr, nullptr, &offset) >= 0 && name != nullptr &&
                names[n] == name)
            {
                typeId = propertyType;
                // Model members are registered as handles, so the place at this offset holds a
                // pointer to the child and has to be read to reach the object.
                current = *reinterpret_cast<void**>(static_cast<char*>(current) + offset);
                member = true;
                break;
            }
        }
        if (!member)
            return;
    }
    // A null slot or a primitive property cannot be put into a ref, so the handle stays empty.
    if (current == nullptr || (typeId & (AS::asTYPEID_OBJHANDLE | AS::asTYPEID_MASK_OBJECT)) == 0)
        return;
    handle.Set(current, script->GetTypeInfoById(typeId));
}

// Searches the dictionary for a name that leads to this object and resolves that name. The cost
// grows with the number of ids, and when several names share the object only the first one is
// tried.
void CASAppScriptEngine::GetObjectByModelObject(Runtime::IDynamicObject* object, AS::CScriptHandle& handle)
{
    handle.Set(nullptr, nullptr);
    if (objects == nullptr || object == nullptr)
        return;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects->CreateNamesIterator());
    if (!names)
        return;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
        if (const char* name = names->GetValue(); name != nullptr && objects->Find(name) == object)
        {
            GetObjectByPath(name, handle);
            return;
        }
}

AppEngine::IAppScriptEngine* CASAppScriptEngineFactory::CreateScriptEngine(
    const AppEngine::SAppScriptEngineOptions* options)
{
    auto engine = std::make_unique<CASAppScriptEngine>();
    if (!engine->Initialize(options))
        return nullptr;
    // Ownership passes to the caller. When Initialize fails, the unique_ptr has already disposed
    // of the engine.
    return engine.release();
}

CASAppScriptEngineFactory& CASAppScriptEngineFactory::Instance()
{
    static CASAppScriptEngineFactory factory;
    return factory;
}

} // namespace Velmo::AppEngineAngelScript
