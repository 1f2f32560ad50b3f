/*
 * Runs short script expressions against simulated keyboard, mouse and cursor state, and checks
 * what the script input API reports back. Each test sets the state through the Win32 testing
 * hooks, then has the engine assign an expression to a bool that script and C++ share. The cursor
 * test also limits script file access to a temporary folder, to tell a cursor that is missing from
 * a path that is denied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/ScriptTestEngine.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"

namespace
{

using namespace Velmo;
namespace W = Velmo::Win32;

struct CInputEngine : Tests::CScriptTestEngine
{
    CInputEngine()
    {
        AngelScriptEngine::RegisterInputAPI(Get());
        Get()->RegisterGlobalProperty("bool result", &result);
    }
    // Simulated input is global, so keys left down here would otherwise leak into later tests.
    ~CInputEngine() { W::Testing::ResetInput(); }

    // The value of a bool expression.
    bool Is(const std::string& expression)
    {
        // Cleared first, so a script that fails to run yields false and not the previous answer.
        result = false;
        if (!Run("result = " + expression + ";"))
            ADD_FAILURE() << expression << ": " << messages << exception;
        return result;
    }
    bool result = false;
};

TEST(ScriptInput, KeysButtonsAndPositionFollowTheInput)
{
    CInputEngine engine;
    W::Testing::ResetInput();
    W::Testing::PressKey(W::VK_SHIFT, true);
    W::Testing::PressKey(W::VK_CONTROL, true);
    W::Testing::MoveMouse(12, 34);
    W::Testing::PressMouseButton(1, true);
    EXPECT_TRUE(engine.Is("Ve::Keyboard::IsShiftKeyDown()"));
    EXPECT_TRUE(engine.Is("Ve::Keyboard::IsCtrlKeyDown()"));
    EXPECT_FALSE(engine.Is("Ve::Keyboard::IsAltKeyDown()"));
    EXPECT_FALSE(engine.Is("Ve::Keyboard::IsCmdKeyDown()"));
    EXPECT_TRUE(engine.Is("Ve::Mouse::IsButtonDown(1)"));
    EXPECT_FALSE(engine.Is("Ve::Mouse::IsButtonDown(0)"));
    EXPECT_FALSE(engine.Is("Ve::Mouse::IsButtonDown(5)"));
    EXPECT_TRUE(engine.Is("Ve::Mouse::GetXPosition() == 12 && Ve::Mouse::GetYPosition() == 34"));
    W::Testing::PressKey(W::VK_SHIFT, false);
    W::Testing::PressMouseButton(1, false);
    EXPECT_FALSE(engine.Is("Ve::Keyboard::IsShiftKeyDown()"));
    EXPECT_FALSE(engine.Is("Ve::Mouse::IsButtonDown(1)"));
}

TEST(ScriptInput, CursorsLoadByNameAndShow)
{
    Tests::CTemporaryFolder folder;
    AngelScriptEngine::SetScriptFileRoots({folder.Path()});
    // A scope guard: the deleter runs only for a non-null pointer, hence the folder's address.
    // Declared before the engine, it restores the roots after the engine is gone.
    const std::unique_ptr<void, void (*)(void*)> resetRoots(&folder, [](void*) { AngelScriptEngine::ResetScriptFileRoots(); });
    CInputEngine engine;
    struct Case
    {
        std::string name;
        bool loads;
    } cases[] = {
        {"system::hand", true},   {"system::open_hand", true}, {"system::Ibeam", true},
        {"system::Hand", false},  {"system::", false},         {"", false},
        {folder.Path() + "/cursors/x.cur", false},
    };
    // A name that doesn't load must give null without an exception, since Is reports a failed run
    // as a test failure.
    for (const Case& c : cases)
        EXPECT_EQ(c.loads, engine.Is("Ve::Mouse::LoadCursor(\"" + c.name + "\") !is null")) << c.name;
    // Outside the roots the call raises an exception, unlike the absent x.cur inside them, which
    // gives null.
    EXPECT_FALSE(engine.Run("Ve::Mouse::LoadCursor(\"/etc/passwd\");"));
    EXPECT_EQ(engine.exception, AngelScriptEngine::ScriptFileAccessDeniedText);

    ASSERT_TRUE(engine.Run("Ve::Mouse::SetCursor(Ve::Mouse::LoadCursor(\"system::cross\"));"));
    EXPECT_EQ(Win32::GetCursor(), Win32::LoadCursorW(nullptr, Win32::IDC_CROSS));
    ASSERT_TRUE(engine.Run("Ve::Mouse::SetCursor(null);"));
    EXPECT_EQ(Win32::GetCursor(), nullptr);
}

} // namespace
