/*
 * Keeps all clipboard content and registered names in one process-wide state. Two levels of
 * exclusion work together: the mutex guards each single call, while the open flag and holder id
 * reserve the clipboard for one thread across several calls. A writer opens, empties, sets data
 * and closes; a reader opens, enumerates or fetches, and closes. Calls that need the holder fail
 * without changing anything when another thread makes them.
 */
#include "Platform/Clipboard/ClipboardStore.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace Velmo::Platform::Clipboard
{
namespace
{
struct Entry
{
    unsigned format;
    Block data;
};

struct State
{
    std::mutex lock;
    bool open = false;
    // Meaningful only while `open` is true.
    std::thread::id holder;
    // Raised by Empty and by each successful SetData, so one copy operation can advance it several
    // times.
    unsigned sequence = 1;
    std::vector<Entry> entries;
    // Names keep their address for the process's lifetime: GetFormatName
    // hands them out.
    std::deque<std::string> names;
    std::unordered_map<std::string, unsigned> ids;
};

State& GetState()
{
    static State state;
    return state;
}

// The caller must already hold `state.lock`, since both fields are read here without locking.
bool HeldByCaller(const State& state)
{
    return state.open && state.holder == std::this_thread::get_id();
}
} // namespace

bool Open()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.open)
        return state.holder == std::this_thread::get_id();
    state.open = true;
    state.holder = std::this_thread::get_id();
    return true;
}

bool Close()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!HeldByCaller(state))
        return false;
    state.open = false;
    state.holder = std::thread::id();
    return true;
}

bool Empty()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!HeldByCaller(state))
        return false;
    state.entries.clear();
    ++state.sequence;
    return true;
}

bool SetData(unsigned format, const void* data, std::size_t size)
{
    // Id 0 is refused because EnumFormats uses it for both start and end. Null data with size 0 is
    // accepted and stores an empty block.
    if (format == 0 || (data == nullptr && size > 0))
        return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // The bytes are copied before the lock is taken, so a large block does not hold up other
    // threads.
    Block block = std::make_shared<const std::vector<unsigned char>>(bytes, bytes + size);
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!HeldByCaller(state))
        return false;
    auto found = std::find_if(state.entries.begin(), state.entries.end(),
                              [format](const Entry& entry) { return entry.format == format; });
    // Only the pointer is swapped: a reader still holding the old block keeps it alive, and the
    // format keeps its place in the enumeration.
    if (found != state.entries.end())
        found->data = std::move(block);
    else
        state.entries.push_back(Entry{format, std::move(block)});
    ++state.sequence;
    return true;
}

Block GetData(unsigned format)
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!HeldByCaller(state))
        return nullptr;
    for (const Entry& entry : state.entries)
        if (entry.format == format)
            return entry.data;
    return nullptr;
}

bool IsFormatAvailable(unsigned format)
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    return std::any_of(state.entries.begin(), state.entries.end(),
                       [format](const Entry& entry) { return entry.format == format; });
}

// With formats 13 and 1 stored in that order, 0 gives 13, 13 gives 1, and 1 gives 0.
unsigned EnumFormats(unsigned format)
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!HeldByCaller(state) || state.entries.empty())
        return 0;
    if (format == 0)
        return state.entries.front().format;
    // The bound stops before the last entry, which has no successor; it ends in the 0 below, as
    // does a format that is not stored.
    for (size_t i = 0; i + 1 < state.entries.size(); ++i)
        if (state.entries[i].format == format)
            return state.entries[i + 1].format;
    return 0;
}

unsigned GetSequenceNumber()
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.sequence;
}

unsigned RegisterFormat(const char* name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.ids.find(name);
    if (found != state.ids.end())
        return found->second;
    // The id is the name's index plus the base, so the third name gets 0xC002. Names must
    // therefore never be removed or reordered.
    unsigned id = kFirstRegisteredFormat + static_cast<unsigned>(state.names.size());
    // Ids end at 0xFFFF, which leaves room for 16384 names.
    if (id > 0xFFFF)
        return 0;
    // Appending to a deque does not move its existing strings, so pointers already handed out stay
    // good.
    state.names.emplace_back(name);
    state.ids.emplace(state.names.back(), id);
    return id;
}

const char* GetFormatName(unsigned format)
{
    State& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller ids.
    if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= state.names.size())
        return "";
    return state.names[format - kFirstRegisteredFormat].c_str();
}
} // namespace Velmo::Platform::Clipboard
