#pragma once

#include <string>
#include <vector>

namespace Velmo::Tests
{

// A private Xvfb server for one test: the server picks a free display number itself
// (-displayfd), listens on no TCP port, and is ended with the object. When Xvfb is missing
// or does not start, IsRunning() is false and GetProblem() says why (tests skip with it).
// Not copyable.
class CXvfbDisplay
{
public:
    // `arguments` are added to the server's command line (e.g. "-dpi", "120").
    explicit CXvfbDisplay(const std::vector<std::string>& arguments = {});
    CXvfbDisplay(const CXvfbDisplay&) = delete;
    CXvfbDisplay& operator=(const CXvfbDisplay&) = delete;
    ~CXvfbDisplay();

    bool IsRunning() const { return pid > 0; }
    // ":<number>".
    const std::string& GetName() const { return name; }
    const std::string& GetProblem() const { return problem; }

private:
    int pid = -1;
    std::string name;
    std::string problem;
};

} // namespace Velmo::Tests
