#pragma once

// Under ThreadSanitizer, keeps loaded for good every library that the process loads while a
// scope of this class lives; in other builds it does nothing. The tool stops the process
// when a library that one of its `called_from_lib:` suppressions names is unloaded, and
// hosted plug-ins load such libraries themselves: a plug-in's shared core from its entry
// point, Mesa's GL driver from its editor. Hosting code keeps one alive around an entry
// point's call, and from an editor's opening to just before its closing (a GL context may
// also be made on the editor's first idle or timer call). A library loaded and dropped inside
// one call is kept by the tsan build's dlclose, defined beside this class, which first marks
// every loaded library a suppression names as never unloaded. Not copyable.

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
