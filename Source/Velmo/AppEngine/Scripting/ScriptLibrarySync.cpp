// A ThreadSanitizer build's own copy of the script library's critical sections and of the
// counters its add-ons count their objects with. The tool ignores the library and its add-ons
// (Tests/tsan-suppressions.txt), their pthread calls and atomic operations included, so the
// orders these make between threads were unseen: the library's collector, on whichever thread
// adds an object, takes objects that another thread made (their counts are ours) from its
// lists under its locks, one thread's collection step follows another's under them, and an
// "any" one thread drops is freed by the collection step of another once its count says so.
// The library and its add-ons call these through their symbol tables, so the definitions of
// the program or module that loaded them are the ones they bind to (as with the library's
// object counters); these do what the library's own do, on the objects the library made, from
// code the tool sees. Other builds keep the library's.
#if defined(__SANITIZE_THREAD__)
#define VELMO_SCRIPT_LIBRARY_SYNC_SEEN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMO_SCRIPT_LIBRARY_SYNC_SEEN 1
#endif
#endif

#if defined(VELMO_SCRIPT_LIBRARY_SYNC_SEEN)
#include <angelscript.h>
#include <pthread.h>

#include <atomic>
#include <type_traits>

namespace AngelScript
{
// The library's class on a POSIX system: its mutex and nothing else.
class asCThreadCriticalSection
{
public:
    void Enter();
    void Leave();
    bool TryEnter();

private:
    pthread_mutex_t cs;
};

void asCThreadCriticalSection::Enter()
{
    pthread_mutex_lock(&cs);
}

void asCThreadCriticalSection::Leave()
{
    pthread_mutex_unlock(&cs);
}

bool asCThreadCriticalSection::TryEnter()
{
    return pthread_mutex_trylock(&cs) == 0;
}

// Both answer the count after the change, as the library's do.
int asAtomicInc(int& value)
{
    return std::atomic_ref<int>(value).fetch_add(1) + 1;
}

int asAtomicDec(int& value)
{
    return std::atomic_ref<int>(value).fetch_sub(1) - 1;
}

// The library binds to these by their mangled names: a declaration that drifted from its own
// would leave its locks unseen without a word.
static_assert(std::is_same_v<decltype(&asCThreadCriticalSection::Enter), void (asCThreadCriticalSection::*)()>);
static_assert(std::is_same_v<decltype(&asCThreadCriticalSection::Leave), void (asCThreadCriticalSection::*)()>);
static_assert(std::is_same_v<decltype(&asCThreadCriticalSection::TryEnter), bool (asCThreadCriticalSection::*)()>);
static_assert(sizeof(asCThreadCriticalSection) == sizeof(pthread_mutex_t));
} // namespace AngelScript
#endif
