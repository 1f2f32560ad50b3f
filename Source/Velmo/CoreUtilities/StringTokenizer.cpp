/*
 * Finds tokens by moving a position from separator to separator in the source, with the two ends
 * of the text acting as separators at -1 and at the length. First or Last chooses the starting
 * side and has to come before Next or Previous, which step from the position left by the call
 * before.
 */
#include "Velmo/CoreUtilities/StringTokenizer.h"

namespace Velmo::CoreUtilities
{

CStringTokenizer::CStringTokenizer(const String& source, char separator)
    : source(&source), separator(separator)
{
}

void CStringTokenizer::First()
{
    if (source->GetLength() == 0)
    {
        SetAtEnd();
        return;
    }
    direction = 1;
    atEnd = false;
    token.Clear();
    if (source->GetCString()[0] == separator)
    {
        position = 0;
        return;
    }
    position = -1;
    StepForward();
}

void CStringTokenizer::Next()
{
    // Walking backward left position at the separator before the current token. The first step
    // only crosses that token again; the second reaches the following one.
    if (direction == -1)
    {
        direction = 1;
        StepForward();
    }
    StepForward();
}

void CStringTokenizer::Last()
{
    if (source->GetLength() == 0)
    {
        SetAtEnd();
        return;
    }
    direction = -1;
    atEnd = false;
    position = source->GetLength();
    StepBackward();
}

void CStringTokenizer::Previous()
{
    if (direction == 1)
    {
        direction = -1;
        StepBackward();
    }
    StepBackward();
}

void CStringTokenizer::StepForward()
{
    const int length = source->GetLength();
    const int from = position;
    if (from >= length)
    {
        SetAtEnd();
        return;
    }
    const char* text = source->GetCString();
    int next = from + 1;
    while (next < length && text[next] != separator)
        ++next;
    position = next;
    direction = 1;
    TakeBetween(from, next);
}

void CStringTokenizer::StepBackward()
{
    const int from = position;
    if (from < 0)
    {
        SetAtEnd();
        return;
    }
    const char* text = source->GetCString();
    int previous = from - 1;
    while (previous >= 0 && text[previous] != separator)
        --previous;
    position = previous;
    direction = -1;
    TakeBetween(previous, from);
}

void CStringTokenizer::SetAtEnd()
{
    token.Clear();
    direction = 0;
    // One past the length keeps a further Next at the end.
    position = source->GetLength() + 1;
    atEnd = true;
}

void CStringTokenizer::TakeBetween(int before, int after)
{
    const int length = source->GetLength();
    // A backward step from the at-end position passes the length plus one here.
    if (after > length)
        after = length;
    // In "a;;b;", 2 and 4 enclose index 3, the "b"; 1 and 2 enclose nothing, which is an empty
    // token.
    if (after - before > 1)
        token.AssignSubString(*source, before + 1, after - 1, false);
    else
        token.Clear();
}

} // namespace Velmo::CoreUtilities
