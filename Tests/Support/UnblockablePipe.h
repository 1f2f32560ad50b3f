#pragma once

// Runs work that opens a named pipe (a FIFO) and must not block on it. Reading code that
// blocks would hang the test for good, so after the deadline the pipe is opened for writing
// and fed a little junk again and again, which lets each blocked open or read go on, until
// the work ends; the run then counts as blocked.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace Velmo::Tests
{

// True when `work` ended within ten seconds without help; its result is stored in `result`.
template <class Work, class Result>
bool RunsWithoutBlockingOn(const std::string& pipe, Work work, Result& result)
{
    auto run = std::async(std::launch::async, work);
    const bool inTime = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    {
        const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
        {
            const char junk[512] = {};
            [[maybe_unused]] const ssize_t written = write(writer, junk, sizeof(junk));
            close(writer);
        }
    }
    result = run.get();
    return inTime;
}

} // namespace Velmo::Tests
