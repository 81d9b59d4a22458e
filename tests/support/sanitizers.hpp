#pragma once
// CHUNKREPLAY_UNDER_ASAN is defined when the tests are built with
// AddressSanitizer (GCC names it one way, clang another), for the tests that
// must size themselves down or skip under it.

#if defined(__SANITIZE_ADDRESS__)
#define CHUNKREPLAY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHUNKREPLAY_UNDER_ASAN 1
#endif
#endif
