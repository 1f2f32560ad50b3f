#pragma once

// Under ThreadSanitizer, keeps loaded for good every library that the process loads while a
// scope of this class lives; in other builds it does nothing. The tool stops the process
// when a library that one of its `called_from_lib:` suppressions names is unloaded, and
// hosted plug-ins load such libraries themselves: a plug-in's shared core from its entry
// point, Mesa's GL driver from its editor. Hosting code opens a scope around those calls.
// Not copyable.

#include <string>
#include <vector>

namespace Velmo::Platform::VST2
{

class CNewLibrariesKept
{
public:
    CNewLibrariesKept();
    ~CNewLibrariesKept();
    CNewLibrariesKept(const CNewLibrariesKept&) = delete;
    CNewLibrariesKept& operator=(const CNewLibrariesKept&) = delete;

private:
    // The libraries loaded when the scope opened (tsan builds only).
    std::vector<std::string> before;
};

} // namespace Velmo::Platform::VST2
