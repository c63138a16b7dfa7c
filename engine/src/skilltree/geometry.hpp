// Grid geometry of skill trees: snapping with JavaScript's rounding, card sides and the four
// directions seen from a tree's centre. Canvas units; y grows downwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/geometry.hpp"

namespace vellam::skilltree {

inline constexpr double kGrid = 40;
inline constexpr double kCardW = 148;
inline constexpr double kCardH = 52;
inline constexpr double kCardHalfW = 74;
inline constexpr double kCardHalfH = 26;
inline constexpr double kEndpointHit = 14;

using common::distance;
using common::jsRound;
using common::Point;

enum class Side : std::uint8_t { None, Top, Bottom, Left, Right };
enum class Dir : std::uint8_t { Up, Down, Left, Right };

// Nearest multiple of the grid step; never -0.
double snap(double v);
Point snap(Point p);

Point sidePoint(Point card, Side side);
// Unit step leaving a card through `side` ((0,0) for None).
Point sideVector(Side side);
Point dirVector(Dir dir);

// Direction of `p` seen from `centre`: "up" within 1 unit, else the dominant axis.
Dir directionFrom(Point centre, Point p);
// Dominant axis only (right/left when |dx| >= |dy|).
Dir dominantDirection(Point from, Point to);
Side inwardSide(Dir dir);
Side outwardSide(Dir dir);

std::string_view dirName(Dir dir);
std::optional<Dir> parseDir(std::string_view name);

}  // namespace vellam::skilltree
