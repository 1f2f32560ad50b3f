/*
 * Lets scripts read, join and assign model texts through string proxies. Reads go through GetText
 * and writes through AssignText, so the checks for a disconnected proxy sit in those two methods
 * and the operators only combine them. The writable proxy extends the read-only one and holds a
 * second pointer to the same model string for writing. Registration follows the same line, from
 * String through ConstString to Object.
 */
#include "Velmo/AppEngine/Scripting/ASStringProxy.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;

CASConstCaptureStringProxy::CASConstCaptureStringProxy(CASProxyScope& scope, DataModel::IConstCaptureString* string)
    : CASProxyBase(scope), readView(string)
{
    kind = KindConstString;
}

std::string CASConstCaptureStringProxy::GetText() const
{
    if (!readView)
    {
        RaiseDeadObjectAccess();
        return {};
    }
    const char* text = readView->GetValue();
    // std::string must not be built from a null pointer, so a null model value becomes "".
    return text ? text : "";
}

std::string CASConstCaptureStringProxy::AddString(const CASConstCaptureStringProxy& other) const
{
    // Operands are read in separate statements to fix their order, which a single expression would
    // leave to the compiler. "ab" plus "cd" still gives "abcd".
    const std::string tail = other.GetText();
    return GetText() + tail;
}

CASCaptureStringProxy::CASCaptureStringProxy(CASProxyScope& scope, DataModel::ICaptureString* string)
    : CASConstCaptureStringProxy(scope, string), writeView(string)
{
    // Runs after the base constructor's body and so replaces the KindConstString set there.
    kind = KindString;
}

void CASCaptureStringProxy::Disconnect()
{
    // Both pointers have to go: GetText tests only readView and AssignText only writeView.
    CASConstCaptureStringProxy::Disconnect();
    writeView = nullptr;
}

CASCaptureStringProxy& CASCaptureStringProxy::AssignText(const std::string& text)
{
    if (!writeView)
        RaiseDeadObjectAccess();
    else
        writeView->SetValue(text.c_str());
    // The script operators return a reference, so the proxy is returned even when the write was
    // refused with an exception.
    return *this;
}

CASCaptureStringProxy& CASCaptureStringProxy::AssignString(const CASConstCaptureStringProxy& other)
{
    return AssignText(other.GetText());
}

CASCaptureStringProxy& CASCaptureStringProxy::AddAssignString(const CASConstCaptureStringProxy& other)
{
    // The tail is a copy taken before the write, so appending a string to itself works: "ab"
    // becomes "abab", with one SetValue call.
    const std::string tail = other.GetText();
    return AssignText(GetText() + tail);
}

CASCaptureStringProxy& CASCaptureStringProxy::AddAssignText(const std::string& text)
{
    return AssignText(GetText() + text);
}

namespace
{

// Takes the proxy as its only parameter, which suits the object-last calling convention used to
// register it.
std::string StringTextOf(const CASConstCaptureStringProxy* self)
{
    return self->GetText();
}

} // namespace

bool RegisterConstString(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    // Must capture nothing, or it would no longer convert to the plain function pointer that
    // RegisterProxyType takes.
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASConstCaptureStringProxy;
        script.RegisterObjectMethod(name, "string opImplConv() const",
                                    AS::asFUNCTION((TOwnerThreadCall<&StringTextOf>::Call)), AS::asCALL_CDECL_OBJLAST);
        script.RegisterObjectMethod(name, "string opAdd(const Ve::ConstString &in) const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::AddString>::Call)), AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "string opAdd(const string &in) const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::AddText>::Call)), AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "ConstString", RegisterObject, methods);
}

bool RegisterString(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    // Adds only the writing operators; the conversion to string and both opAdd forms come from
    // RegisterConstString.
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASCaptureStringProxy;
        // Types are written with their namespace so that classes registered outside "Ve" (user
        // class names) get the same operators.
        script.RegisterObjectMethod(name, "Ve::String &opAssign(const string&)",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::AssignText>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "Ve::String &opAssign(const Ve::ConstString&)",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::AssignString>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "Ve::String &opAddAssign(const Ve::ConstString&)",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::AddAssignString>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "Ve::String &opAddAssign(const string&)",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::AddAssignText>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    };
    // Passing RegisterConstString as the base also gives the type its implicit casts to
    // ConstString and Object.
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "String", RegisterConstString, methods);
}

} // namespace Velmo::AppEngineAngelScript
