#include "Platform/Win32/MessageBox.h"

#include <initializer_list>
#include <string>

#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/ModalAnswers.h"

namespace Velmo::Win32
{
namespace
{
std::string Narrow(LPCWSTR text)
{
    if (!text)
        return {};
    int length = 0;
    while (text[length])
        ++length;
    return Detail::ToUtf8(text, length);
}

bool IsButtonOfSet(UINT set, int id)
{
    auto among = [id](std::initializer_list<int> ids) {
        for (int candidate : ids)
            if (candidate == id)
                return true;
        return false;
    };
    switch (set)
    {
    case MB_OK:
        return among({IDOK});
    case MB_OKCANCEL:
        return among({IDOK, IDCANCEL});
    case MB_ABORTRETRYIGNORE:
        return among({IDABORT, IDRETRY, IDIGNORE});
    case MB_YESNOCANCEL:
        return among({IDYES, IDNO, IDCANCEL});
    case MB_YESNO:
        return among({IDYES, IDNO});
    case MB_RETRYCANCEL:
        return among({IDRETRY, IDCANCEL});
    case MB_CANCELTRYCONTINUE:
        return among({IDCANCEL, IDTRYAGAIN, IDCONTINUE});
    default:
        return among({IDOK});
    }
}

int DismissedResult(UINT set)
{
    switch (set)
    {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
        return IDCANCEL;
    case MB_OK:
        return IDOK;
    default:
        return 0;
    }
}
} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    const UINT set = type & MB_TYPEMASK;
    ModalRequest request;
    request.kind = ModalKind::MessageBox;
    request.window = owner;
    request.text = Narrow(caption) + "\n" + Narrow(text);
    const ModalAnswer answer = AskModalAnswerUntilSettled(request);
    if (answer.action == ModalAnswer::Action::Choose)
        return IsButtonOfSet(set, answer.choice) ? answer.choice : 0;
    return DismissedResult(set);
}
} // namespace Velmo::Win32
