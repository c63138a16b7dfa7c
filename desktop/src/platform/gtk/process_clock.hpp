#pragma once

namespace vellam::gtk {

// Milliseconds since this process was started by the kernel; -1 when unknown.
long long processUptimeMs();

}  // namespace vellam::gtk
