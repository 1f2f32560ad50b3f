#pragma once

namespace Velmo::Audio::Plugin
{

// Marks the calling thread, for the scope's lifetime, as running a processing block of some
// plug-in. Host adapters open one around every block; nesting is allowed. Neither opening nor
// testing allocates or locks.
class CProcessingBlockScope
{
public:
    CProcessingBlockScope() { ++depth; }
    CProcessingBlockScope(const CProcessingBlockScope&) = delete;
    CProcessingBlockScope& operator=(const CProcessingBlockScope&) = delete;
    ~CProcessingBlockScope() { --depth; }

    static bool IsActive() { return depth > 0; }

private:
    // Initial-exec, so that a module loaded at run time reaches it without a lazy (allocating)
    // set-up on the audio thread.
    static thread_local int depth __attribute__((tls_model("initial-exec")));
};

} // namespace Velmo::Audio::Plugin
