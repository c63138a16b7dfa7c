// The boundary rule of every kernel: no exception leaves an entry point the page calls. Each
// one runs its body through `guarded` and names the value to answer when the body throws.
// Builds with VELLAM_STRICT_NOTHROW (the fuzzers) let exceptions through, so they surface.
#pragma once

#include <exception>

namespace vellam::common {

template <typename F, typename R>
auto guarded(F&& f, R fallback) noexcept -> R {
#ifdef VELLAM_STRICT_NOTHROW
  (void)fallback;
  return f();
#else
  try {
    return f();
  } catch (const std::exception&) {
    return fallback;
  } catch (...) {
    return fallback;
  }
#endif
}

}  // namespace vellam::common
