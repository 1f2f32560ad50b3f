#include "Velmo/AppEngine/Scripting/ScriptInterfaceKey.h"

#include <angelscript.h>

#include <algorithm>
#include <cstring>

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// FNV-1a over texts and numbers, each closed by a separator.
class CHash
{
public:
    void Add(const char* text)
    {
        if (text != nullptr)
            for (const char* at = text; *at != 0; ++at)
                Byte(static_cast<unsigned char>(*at));
        Byte(0xff);
    }
    void Add(uint64_t number)
    {
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<unsigned char>(number >> (8 * i)));
        Byte(0xfe);
    }
    void AddFunction(const AS::asIScriptFunction* function)
    {
        Add(function != nullptr ? function->GetDeclaration(true, true, true) : "");
    }
    uint64_t Value() const { return value; }

private:
    void Byte(unsigned char byte)
    {
        value ^= byte;
        value *= 1099511628211ull;
    }
    uint64_t value = 14695981039346656037ull;
};

std::vector<uint64_t> CountsOf(AS::asIScriptEngine* engine)
{
    std::vector<uint64_t> counts{engine->GetObjectTypeCount(), engine->GetGlobalFunctionCount(),
                                 engine->GetGlobalPropertyCount(), engine->GetEnumCount(),
                                 engine->GetFuncdefCount(),        engine->GetTypedefCount(),
                                 0,                                0,
                                 0,                                0};
    for (AS::asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
    {
        const AS::asITypeInfo* type = engine->GetObjectTypeByIndex(i);
        counts[6] += type->GetMethodCount();
        counts[7] += type->GetPropertyCount();
        counts[8] += type->GetBehaviourCount();
        counts[9] += type->GetFactoryCount() + type->GetChildFuncdefCount();
    }
    for (int property = 0; property < AS::asEP_LAST_PROPERTY; ++property)
        counts.push_back(engine->GetEngineProperty(static_cast<AS::asEEngineProp>(property)));
    return counts;
}

void AddType(CHash& hash, const AS::asITypeInfo* type)
{
    hash.Add(type->GetNamespace());
    hash.Add(type->GetName());
    hash.Add(type->GetFlags());
    hash.Add(type->GetSize());
    for (AS::asUINT i = 0; i < type->GetMethodCount(); ++i)
        hash.AddFunction(type->GetMethodByIndex(i, false));
    for (AS::asUINT i = 0; i < type->GetPropertyCount(); ++i)
        hash.Add(type->GetPropertyDeclaration(i, true));
    for (AS::asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        AS::asEBehaviours behaviour{};
        hash.AddFunction(type->GetBehaviourByIndex(i, &behaviour));
        hash.Add(static_cast<uint64_t>(behaviour));
    }
    for (AS::asUINT i = 0; i < type->GetFactoryCount(); ++i)
        hash.AddFunction(type->GetFactoryByIndex(i));
    for (AS::asUINT i = 0; i < type->GetChildFuncdefCount(); ++i)
        hash.AddFunction(type->GetChildFuncdef(i)->GetFuncdefSignature());
}

uint64_t InterfaceHash(AS::asIScriptEngine* engine)
{
    CHash hash;
    for (AS::asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
        AddType(hash, engine->GetObjectTypeByIndex(i));
    for (AS::asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
        hash.AddFunction(engine->GetGlobalFunctionByIndex(i));
    for (AS::asUINT i = 0; i < engine->GetGlobalPropertyCount(); ++i)
    {
        const char* name = nullptr;
        const char* nameSpace = nullptr;
        int typeId = 0;
        bool isConst = false;
        engine->GetGlobalPropertyByIndex(i, &name, &nameSpace, &typeId, &isConst);
        hash.Add(nameSpace);
        hash.Add(name);
        hash.Add(engine->GetTypeDeclaration(typeId, true));
        hash.Add(isConst ? 1 : 0);
    }
    for (AS::asUINT i = 0; i < engine->GetEnumCount(); ++i)
    {
        const AS::asITypeInfo* type = engine->GetEnumByIndex(i);
        hash.Add(type->GetNamespace());
        hash.Add(type->GetName());
        for (AS::asUINT v = 0; v < type->GetEnumValueCount(); ++v)
        {
            int value = 0;
            hash.Add(type->GetEnumValueByIndex(v, &value));
            hash.Add(static_cast<uint64_t>(static_cast<int64_t>(value)));
        }
    }
    for (AS::asUINT i = 0; i < engine->GetFuncdefCount(); ++i)
        hash.AddFunction(engine->GetFuncdefByIndex(i)->GetFuncdefSignature());
    for (AS::asUINT i = 0; i < engine->GetTypedefCount(); ++i)
    {
        const AS::asITypeInfo* type = engine->GetTypedefByIndex(i);
        hash.Add(type->GetNamespace());
        hash.Add(type->GetName());
        hash.Add(engine->GetTypeDeclaration(type->GetTypedefTypeId(), true));
    }
    return hash.Value();
}
} // namespace

uint64_t CScriptInterfaceKey::Of(AS::asIScriptEngine* of, const std::vector<std::string>& ownModules)
{
    std::vector<uint64_t> now = CountsOf(of);
    if (of != engine || now != counts)
    {
        engine = of;
        counts = std::move(now);
        interfaceHash = InterfaceHash(of);
    }
    CHash hash;
    hash.Add(interfaceHash);
    for (AS::asUINT i = 0; i < of->GetModuleCount(); ++i)
    {
        const AS::asIScriptModule* module = of->GetModuleByIndex(i);
        const char* name = module->GetName();
        if (std::find(ownModules.begin(), ownModules.end(), std::string(name != nullptr ? name : "")) !=
            ownModules.end())
            continue;
        hash.Add(name);
        for (AS::asUINT f = 0; f < module->GetFunctionCount(); ++f)
            hash.AddFunction(module->GetFunctionByIndex(f));
        for (AS::asUINT g = 0; g < module->GetGlobalVarCount(); ++g)
            hash.Add(module->GetGlobalVarDeclaration(g, true));
        for (AS::asUINT t = 0; t < module->GetObjectTypeCount(); ++t)
            AddType(hash, module->GetObjectTypeByIndex(t));
        hash.Add(module->GetEnumCount());
        hash.Add(module->GetTypedefCount());
        for (AS::asUINT f = 0; f < module->GetImportedFunctionCount(); ++f)
            hash.Add(module->GetImportedFunctionDeclaration(f));
    }
    return hash.Value();
}

} // namespace Velmo::AngelScriptEngine
