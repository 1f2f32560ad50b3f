// A deliberately leaking case that shows a block the script library never frees reported by
// the leak checker, also in a build whose script allocator records the library's blocks
// (`scripts/leak-filter --self-test <asan build folder>` runs it). Never part of a normal
// run: disabled, and built only under AddressSanitizer.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMO_SCRIPT_LEAK_FIXTURE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMO_SCRIPT_LEAK_FIXTURE 1
#endif

#ifdef VELMO_SCRIPT_LEAK_FIXTURE

#include <gtest/gtest.h>

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"

namespace Velmo::Tests
{
namespace
{

// A context whose Release is missing keeps its engine alive past its shutdown.
TEST(ScriptLeakFixture, DISABLED_AContextNeverReleased)
{
    AngelScriptEngine::CScriptAllocator::Install();
    AngelScript::asIScriptEngine* engine = AngelScript::asCreateScriptEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->CreateContext(), nullptr);
    engine->ShutDownAndRelease();
}

} // namespace
} // namespace Velmo::Tests

#endif
