// "Ve::Keyboard" and "Ve::Mouse": the modifier keys, the mouse buttons and position as the
// GUI core reads them at the moment of the call, and mouse cursors. Meant for the GUI thread;
// counts are plain.

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"

#include <angelscript.h>

#include <cstring>
#include <memory>
#include <string>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"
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

// A counted owner that lets scripts hold a GUI cursor. The count starts at 1 for whoever creates
// it, so LoadCursorByName hands that first reference to the script without an AddRef. The private
// destructor leaves Release as the only way to destroy it, and the cursor goes with it. GetHandle
// reads the cursor without a test, so it must not be created around null.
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

// Splits the names a script can pass: those that start with this go to the table below, all others
// are taken as file paths.
constexpr char kSystemPrefix[] = "system::";

struct SSystemCursor
{
    const char* name;
    int index;
};

// Entries carry the prefix and are compared whole and by case: "system::Ibeam" is found,
// "system::ibeam" is not.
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
    // The number picks the modifier: 0 for Alt here, 1 for Shift and 3 for Ctrl below.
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
    // The index is unsigned, so a script's -1 arrives as 4294967295 and gives false. Only 0 to 4
    // reach the cast, which therefore cannot change the value.
    return index <= 4 && GUI::IsMouseButtonDown(static_cast<int>(index));
}

int GetXPosition()
{
    // Each call reads the position afresh, so x and y taken by two calls may belong to different
    // moments if the pointer moves between them.
    return GUI::GetCursorPosition().x;
}

int GetYPosition()
{
    return GUI::GetCursorPosition().y;
}

// Returns a new wrapper whose one reference belongs to the script, or null when the file is
// refused, cannot be loaded or the system name is unknown.
CCursorWrapper* LoadCursorByName(std::string name)
{
    GUI::ICursor* cursor = nullptr;
    // A name shorter than the prefix compares unequal and is taken as a file. "system::foo" has
    // the prefix, so it matches no entry below and gives null without any file being looked for.
    if (name.compare(0, std::strlen(kSystemPrefix), kSystemPrefix) != 0)
    {
        // A cursor file: only inside the folders scripts may read.
        std::string resolved;
        // The empty name is tested first, so LoadCursor("") gives null without the script
        // exception that a refused path sets.
        if (name.empty() || !CheckScriptFileAccess(name, false, resolved))
            return nullptr;
        if (!CScriptFileRoots::CheckFileForScript("LoadCursor", name, resolved, MaxScriptImageFileBytes))
            return nullptr;
        // Loads the resolved path, the one the checks above were made on, not the name as the
        // script wrote it.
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
    // Released only after its handle has been used, because this may be the last reference and
    // delete the wrapper.
    if (cursor != nullptr)
        cursor->Release(); // the handle parameter was passed to us
}

} // namespace InputBinding

bool RegisterInputAPI(AngelScript::asIScriptEngine* engine)
{
    using namespace AngelScript;
    using namespace InputBinding;
    // The keyboard, the mouse and cursors are the GUI thread's: script threads reach none.
    if (engine == nullptr)
        return false;
    // The default namespace is a state of the engine that holds for every registration after it,
    // so the order of these blocks decides where each function lands.
    engine->SetDefaultNamespace("Ve::Keyboard");
    engine->RegisterGlobalFunction("bool IsAltKeyDown()", asFUNCTION((TOwnerThreadCall<&IsAltKeyDown>::Call)),
                                   asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsShiftKeyDown()", asFUNCTION((TOwnerThreadCall<&IsShiftKeyDown>::Call)),
                                   asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsCmdKeyDown()", asFUNCTION((TOwnerThreadCall<&IsCmdKeyDown>::Call)),
                                   asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsCtrlKeyDown()", asFUNCTION((TOwnerThreadCall<&IsCtrlKeyDown>::Call)),
                                   asCALL_CDECL);
    engine->SetDefaultNamespace("Ve::Mouse");
    // The library cannot compare this text with the C++ signature, so the two have to be changed
    // together: uint here stands for the unsigned parameter.
    engine->RegisterGlobalFunction("bool IsButtonDown(uint index)", asFUNCTION((TOwnerThreadCall<&IsButtonDown>::Call)),
                                   asCALL_CDECL);
    engine->RegisterGlobalFunction("int GetXPosition()", asFUNCTION((TOwnerThreadCall<&GetXPosition>::Call)),
                                   asCALL_CDECL);
    engine->RegisterGlobalFunction("int GetYPosition()", asFUNCTION((TOwnerThreadCall<&GetYPosition>::Call)),
                                   asCALL_CDECL);
    // The type has to be registered before its behaviours and before the functions whose
    // declarations name it.
    engine->RegisterObjectType("Cursor", 0, asOBJ_REF);
    engine->RegisterObjectBehaviour("Cursor", asBEHAVE_ADDREF, "void f()",
                                    asFUNCTION((TOwnerThreadCount<&CCursorWrapper::AddRef>::Call)),
                                    asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectBehaviour("Cursor", asBEHAVE_RELEASE, "void f()",
                                    asFUNCTION((TOwnerThreadCount<&CCursorWrapper::Release>::Call)),
                                    asCALL_CDECL_OBJFIRST);
    engine->RegisterGlobalFunction("Cursor@ LoadCursor(string cursor)",
                                   asFUNCTION((TOwnerThreadCall<&LoadCursorByName>::Call)), asCALL_CDECL);
    engine->RegisterGlobalFunction("void SetCursor(Cursor@ cursor)", asFUNCTION((TOwnerThreadCall<&SetCursor>::Call)),
                                   asCALL_CDECL);
    // Put back to the global namespace, or whatever is registered next on this engine would land
    // in Ve::Mouse.
    engine->SetDefaultNamespace("");
    return true;
}

} // namespace Velmo::AngelScriptEngine
