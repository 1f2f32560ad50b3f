// A ThreadSanitizer build's own copy of the script library's critical sections. The tool
// ignores the library (Tests/tsan-suppressions.txt), its pthread calls included, so the
// orders its locks make between threads were unseen: its collector, on whichever thread adds
// an object, takes the objects another thread made (and their counts, which are ours) from
// its lists under these locks, and one thread's collection step follows another's under
// them. The library calls these through its symbol table, so the definitions of the program
// or module that loaded it are the ones it binds to (as with its counters); these do what
// its own do, on the mutex its constructor made, from code the tool sees. Other builds keep
// the library's.
#if defined(__SANITIZE_THREAD__)
#define VELMO_SCRIPT_LIBRARY_LOCKS_SEEN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMO_SCRIPT_LIBRARY_LOCKS_SEEN 1
#endif
#endif

#if defined(VELMO_SCRIPT_LIBRARY_LOCKS_SEEN)
#include <pthread.h>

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

// The library binds to these by their mangled names: a declaration that drifted from its own
// would leave its locks unseen without a word.
static_assert(std::is_same_v<decltype(&asCThreadCriticalSection::Enter), void (asCThreadCriticalSection::*)()>);
static_assert(std::is_same_v<decltype(&asCThreadCriticalSection::Leave), void (asCThreadCriticalSection::*)()>);
static_assert(std::is_same_v<decltype(&asCThreadCriticalSection::TryEnter), bool (asCThreadCriticalSection::*)()>);
static_assert(sizeof(asCThreadCriticalSection) == sizeof(pthread_mutex_t));
} // namespace AngelScript
#endif
