#pragma once

// vhost's editor commands: "edit" shows the editor of one instance of the module in a window
// on the display, "snapshot" renders it to a PNG without a display. The module is asked for
// its editor through its GUI callback; one without an editor is told as such (exit code 1).

#include <ostream>
#include <string>
#include <vector>

namespace VHost
{

int RunEdit(const std::string& modulePath, std::ostream& out, std::ostream& err);
// `settings`: "name=value" texts, as for process.
int RunSnapshot(const std::string& modulePath, const std::string& pngPath, const std::vector<std::string>& settings,
                std::ostream& out, std::ostream& err);

} // namespace VHost
