#pragma once

// A script engine for binding tests with "void check(bool ok, const string &in what)": each
// failed check is recorded with its text, so one script can test many cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ScriptTestEngine.h"

namespace Velmo::Tests
{

class CScriptCheckEngine : public CScriptTestEngine
{
public:
    CScriptCheckEngine()
    {
        Get()->RegisterGlobalFunction("void check(bool ok, const string &in what)",
                                      AngelScript::asMETHOD(CScriptCheckEngine, Check),
                                      AngelScript::asCALL_THISCALL_ASGLOBAL, this);
    }

    // Runs the body and expects it to finish with every check passed.
    void Expect(const std::string& body, const std::string& declarations = {})
    {
        failed.clear();
        EXPECT_TRUE(Run(body, declarations)) << "exception: " << exception << "\nmessages: " << messages;
        for (const std::string& what : failed)
            ADD_FAILURE() << "check failed: " << what;
    }

    std::vector<std::string> failed;

private:
    void Check(bool ok, const std::string& what)
    {
        if (!ok)
            failed.push_back(what);
    }
};

} // namespace Velmo::Tests
