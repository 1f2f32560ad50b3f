#include "Velmo/CoreUtilities/FileMessageLog.h"

namespace Velmo::CoreUtilities
{

CFileMessageLog::CFileMessageLog(const char* path) : path(path)
{
    if (path)
        file = std::fopen(path, "w");
}

CFileMessageLog::~CFileMessageLog()
{
    if (file)
        std::fclose(file);
}

void CFileMessageLog::LogMessage(int type, const char* text, unsigned level)
{
    logged = true;
    lastMessage = text;
    if (file)
    {
        // A null text is written as an empty line rather than handed to %s.
        std::fprintf(file, "%s\n", text ? text : "");
        written = true;
    }
    switch (type)
    {
    case MessageError:
        errorLogged = true;
        break;
    case MessageWarning:
        warningLogged = true;
        break;
    case MessageInformation:
        informationLogged = true;
        break;
    default:
        break;
    }
}

} // namespace Velmo::CoreUtilities
