#pragma once

// Whether this test program runs under AddressSanitizer or ThreadSanitizer: such builds run
// several times slower, and tests that depend on threads keeping pace with the wall clock
// relax what they check there.

namespace Velmo::Tests
{

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif
#else
constexpr bool SanitizedBuild = false;
#endif

} // namespace Velmo::Tests
