// Plane geometry shared by the kernels: points in canvas units (y grows downwards) and the
// rounding the page's JavaScript uses, so native, WebAssembly and page agree to the bit.
#pragma once

namespace vellam::common {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Math.round: the nearest integer, halves towards +infinity.
double jsRound(double v);

double distance(Point a, Point b);

}  // namespace vellam::common
