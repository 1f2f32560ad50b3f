#pragma once

#include "Velmo/Core/Command.h"

#include <atomic>
#include <functional>
#include <utility>

namespace Velmo::Tests
{

// A command that runs a function and can report its own destruction, for
// tests of who runs and who destroys commands.
class CFunctionCommand : public Core::ICommand
{
public:
    explicit CFunctionCommand(std::function<void()> function = {}, std::atomic<int>* destroyed = nullptr)
        : function(std::move(function)), destroyed(destroyed)
    {
    }
    ~CFunctionCommand() override
    {
        if (destroyed)
            ++*destroyed;
    }

    void Execute() override
    {
        ++runs;
        if (function)
            function();
    }

    std::function<void()> function;
    std::atomic<int>* destroyed;
    std::atomic<int> runs{0};
};

} // namespace Velmo::Tests
