#pragma once

// Names for the cases of parameterized tests, so that test names stay readable and the same
// from build to build (without a generator, tools list a case by the printed bytes of its
// parameter, pointers included). A case is named by its index, then by what it says about
// itself: its first text member among `name`, `text`, `formula`, `classId`, `version` and
// `count`, else its value when that is a number, a text or a bool; only letters, digits and
// '_' are kept. Cases of other kinds are named by their index alone.
//
//   INSTANTIATE_TEST_SUITE_P(Table, SomeTest, ::testing::ValuesIn(cases), Velmo::Tests::CaseName());

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace Velmo::Tests
{

struct CaseName
{
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const
    {
        std::string name = std::to_string(info.index);
        const std::string said = Describe(info.param);
        if (!said.empty())
            name += "_" + said;
        return name;
    }

private:
    static std::string Clean(std::string_view text)
    {
        std::string out;
        for (const char c : text.substr(0, 48))
        {
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (keep)
                out += c;
            else if (!out.empty() && out.back() != '_')
                out += '_';
        }
        while (!out.empty() && out.back() == '_')
            out.pop_back();
        return out;
    }

    template <class T>
    static std::string Text(const T& text)
    {
        if constexpr (std::is_pointer_v<T>)
            return text ? Clean(text) : std::string();
        else if constexpr (std::is_convertible_v<const T&, std::string_view>)
            return Clean(std::string_view(text));
        else
            return std::string();
    }

    template <class P>
    static std::string Describe(const P& param)
    {
        if constexpr (requires { param.name; })
            return Text(param.name);
        else if constexpr (requires { param.text; })
            return Text(param.text);
        else if constexpr (requires { param.formula; })
            return Text(param.formula);
        else if constexpr (requires { param.classId; })
            return Text(param.classId);
        else if constexpr (requires { param.version; })
            return Text(param.version);
        else if constexpr (requires { param.count; })
            return Text(param.count);
        else if constexpr (std::is_same_v<P, bool>)
            return param ? "true" : "false";
        else if constexpr (std::is_arithmetic_v<P>)
            return Clean(std::to_string(param));
        else
            return Text(param);
    }
};

} // namespace Velmo::Tests
