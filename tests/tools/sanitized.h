// Whether this test program was built with AddressSanitizer or ThreadSanitizer, whose run-times
// reserve address space beyond any small limit and do not run under a processor emulator.
#pragma once

namespace corvane::tool::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

} // namespace corvane::tool::testing
