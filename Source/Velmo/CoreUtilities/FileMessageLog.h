#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/MessageLog.h"

#include <cstdio>

namespace Velmo::CoreUtilities
{

// Writes each message as one line of a text file, replacing the file's
// content at construction. A file that cannot be opened is not an error: the
// log still records which kinds of messages arrived and the last text. Lines
// reach the file when the C library writes them, all of them by destruction.
// One thread at a time. Not copyable.
class CFileMessageLog : public Core::IMessageLog
{
public:
    // `path` is UTF-8; null opens nothing.
    explicit CFileMessageLog(const char* path);
    CFileMessageLog(const CFileMessageLog&) = delete;
    CFileMessageLog& operator=(const CFileMessageLog&) = delete;
    ~CFileMessageLog() override;

    // The level is ignored.
    void LogMessage(int type, const char* text, unsigned level) override;

    const char* GetLastMessage() const { return lastMessage.GetCString(); }
    const char* GetPath() const { return path.GetCString(); }
    bool IsOpen() const { return file != nullptr; }
    bool IsLogged() const { return logged; }
    bool IsWritten() const { return written; }
    bool IsErrorLogged() const { return errorLogged; }
    bool IsWarningLogged() const { return warningLogged; }
    bool IsInformationLogged() const { return informationLogged; }

private:
    Core::CCharString lastMessage;
    Core::CCharString path;
    bool logged = false;
    bool written = false;
    FILE* file = nullptr;
    bool errorLogged = false;
    bool warningLogged = false;
    bool informationLogged = false;
};

} // namespace Velmo::CoreUtilities
