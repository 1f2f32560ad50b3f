// "Ve::Keyboard" and "Ve::Mouse": the modifier keys, the mouse buttons and position as the
// GUI core reads them at the moment of the call, and mouse cursors. Meant for the GUI thread;
// counts are plain.

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"

#include <angelscript.h>

#include <cstring>
#include <memory>
#include <string>

#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/ResourcesManager.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::AngelScriptEngine
{

namespace InputBinding
{

using namespace AngelScript;

class CCursorWrapper
{
public:
    explicit CCursorWrapper(GUI::ICursor* cursor) : cursor(cursor) {}
    CCursorWrapper(const CCursorWrapper&) = delete;
    CCursorWrapper& operator=(const CCursorWrapper&) = delete;

    void AddRef() { ++refs; }
    void Release()
    {
        if (--refs == 0)
            delete this;
    }
    Win32::HCURSOR GetHandle() const { return cursor->GetHandle(); }

private:
    ~CCursorWrapper() = default;

    std::unique_ptr<GUI::ICursor> cursor;
    int refs = 1;
};

constexpr char kSystemPrefix[] = "system::";

struct SSystemCursor
{
    const char* name;
    int index;
};

const SSystemCursor kSystemCursors[] = {
    {"system::normal", GUI::CCursor::kArrow},
    {"system::hand", GUI::CCursor::kHand},
    {"system::cross", GUI::CCursor::kCross},
    {"system::size", GUI::CCursor::kSizeAll},
    {"system::size_h", GUI::CCursor::kSizeWE},
    {"system::size_v", GUI::CCursor::kSizeNS},
    {"system::size_up_left", GUI::CCursor::kSizeNWSE},
    {"system::size_up_right", GUI::CCursor::kSizeNESW},
    {"system::wait", GUI::CCursor::kWait},
    {"system::no", GUI::CCursor::kNo},
    {"system::Ibeam", GUI::CCursor::kIBeam},
    {"system::working", GUI::CCursor::kAppStarting},
    {"system::up", GUI::CCursor::kUpArrow},
    {"system::open_hand", GUI::CCursor::kOpenHand},
};

bool IsAltKeyDown()
{
    return GUI::IsModifierKeyDown(0);
}

bool IsShiftKeyDown()
{
    return GUI::IsModifierKeyDown(1);
}

// The Command key has no counterpart here.
bool IsCmdKeyDown()
{
    return false;
}

bool IsCtrlKeyDown()
{
    return GUI::IsModifierKeyDown(3);
}

bool IsButtonDown(unsigned index)
{
    return index <= 4 && GUI::IsMouseButtonDown(static_cast<int>(index));
}

int GetXPosition()
{
    return GUI::GetCursorPosition().x;
}

int GetYPosition()
{
    return GUI::GetCursorPosition().y;
}

CCursorWrapper* LoadCursorByName(std::string name)
{
    GUI::ICursor* cursor = nullptr;
    if (name.compare(0, std::strlen(kSystemPrefix), kSystemPrefix) != 0)
    {
        // A cursor file: only inside the folders scripts may read.
        std::string resolved;
        if (name.empty() || !CheckScriptFileAccess(name, false, resolved))
            return nullptr;
        cursor = GUI::CResourcesManager::GetInstance().LoadCursor(resolved.c_str());
    }
    else
        for (const SSystemCursor& system : kSystemCursors)
            if (name == system.name)
            {
                cursor = GUI::CCursor::CreateSystemCursor(system.index);
                break;
            }
    return cursor != nullptr ? new CCursorWrapper(cursor) : nullptr;
}

// Shows the cursor now; none hides the pointer.
void SetCursor(CCursorWrapper* cursor)
{
    GUI::SetNativeCursor(cursor != nullptr ? cursor->GetHandle() : nullptr);
    if (cursor != nullptr)
        cursor->Release(); // the handle parameter was passed to us
}

} // namespace InputBinding

bool RegisterInputAPI(AngelScript::asIScriptEngine* engine)
{
    using namespace AngelScript;
    using namespace InputBinding;
    if (engine == nullptr)
        return false;
    engine->SetDefaultNamespace("Ve::Keyboard");
    engine->RegisterGlobalFunction("bool IsAltKeyDown()", asFUNCTION(IsAltKeyDown), asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsShiftKeyDown()", asFUNCTION(IsShiftKeyDown), asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsCmdKeyDown()", asFUNCTION(IsCmdKeyDown), asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsCtrlKeyDown()", asFUNCTION(IsCtrlKeyDown), asCALL_CDECL);
    engine->SetDefaultNamespace("Ve::Mouse");
    engine->RegisterGlobalFunction("bool IsButtonDown(uint index)", asFUNCTION(IsButtonDown), asCALL_CDECL);
    engine->RegisterGlobalFunction("int GetXPosition()", asFUNCTION(GetXPosition), asCALL_CDECL);
    engine->RegisterGlobalFunction("int GetYPosition()", asFUNCTION(GetYPosition), asCALL_CDECL);
    engine->RegisterObjectType("Cursor", 0, asOBJ_REF);
    engine->RegisterObjectBehaviour("Cursor", asBEHAVE_ADDREF, "void f()", asMETHOD(CCursorWrapper, AddRef),
                                    asCALL_THISCALL);
    engine->RegisterObjectBehaviour("Cursor", asBEHAVE_RELEASE, "void f()", asMETHOD(CCursorWrapper, Release),
                                    asCALL_THISCALL);
    engine->RegisterGlobalFunction("Cursor@ LoadCursor(string cursor)", asFUNCTION(LoadCursorByName), asCALL_CDECL);
    engine->RegisterGlobalFunction("void SetCursor(Cursor@ cursor)", asFUNCTION(SetCursor), asCALL_CDECL);
    engine->SetDefaultNamespace("");
    return true;
}

} // namespace Velmo::AngelScriptEngine
