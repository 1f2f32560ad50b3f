#pragma once

// "Ve::ConstString" and "Ve::String": model texts read and written as script strings.

#include <string>

#include "Velmo/AppEngine/Scripting/ASProxyBase.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngineAngelScript
{

class CASConstCaptureStringProxy : public CASProxyBase
{
public:
    CASConstCaptureStringProxy(CASProxyScope& scope, DataModel::IConstCaptureString* string);

    void Disconnect() override { readView = nullptr; }

    // A copy of the text (a null model value reads as ""); a disconnected proxy raises
    // "Dead object access" and reads "".
    std::string GetText() const;
    // The other's text is read first.
    std::string AddString(const CASConstCaptureStringProxy& other) const;
    std::string AddText(const std::string& text) const { return GetText() + text; }

protected:
    Core::TIConstValue<const char*>* readView;
};

class CASCaptureStringProxy : public CASConstCaptureStringProxy
{
public:
    CASCaptureStringProxy(CASProxyScope& scope, DataModel::ICaptureString* string);

    void Disconnect() override;

    // Whole texts are set once; a disconnected proxy raises "Dead object access".
    CASCaptureStringProxy& AssignText(const std::string& text);
    CASCaptureStringProxy& AssignString(const CASConstCaptureStringProxy& other);
    CASCaptureStringProxy& AddAssignString(const CASConstCaptureStringProxy& other);
    CASCaptureStringProxy& AddAssignText(const std::string& text);

private:
    Core::TIValue<const char*>* writeView;
};

bool RegisterConstString(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);
bool RegisterString(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);

} // namespace Velmo::AppEngineAngelScript
