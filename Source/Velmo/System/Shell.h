#pragma once

namespace Velmo::System
{
// Opens `document` in the desktop shell; returns true when the opening
// program was started. Programs run with an argument vector, never through a
// command interpreter: the document is always exactly one argument.
//  - Without `application`, the shell opener (xdg-open unless the platform
//    layer names another) opens the document with its default program.
//  - With "explorer.exe" (reveal a file in its folder), the opener opens the
//    folder that contains the document.
//  - With any other application, that program is started with the document.
// A document wrapped in double quotes is passed without them.
bool ShellOpen(const char* document, const char* application);
} // namespace Velmo::System
