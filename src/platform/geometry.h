#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Positions and sizes as the windowing system sees them (physical pixels) and as pages and the
// widget store think of them (logical pixels = physical / scale factor).
namespace teroa::platform {

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

using Position = std::variant<PhysicalPosition, LogicalPosition>;
using Size = std::variant<PhysicalSize, LogicalSize>;

struct Rect {
    PhysicalPosition position;
    PhysicalSize size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalRect&, const LogicalRect&) = default;
};

// Where a window takes the pointer: all of it, or the union of some rectangles (none: nowhere).
struct InputRegion {
    bool whole = false;
    std::vector<LogicalRect> rects;
    friend bool operator==(const InputRegion&, const InputRegion&) = default;
};

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// An image as straight RGBA bytes, row after row.
struct Icon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Icon&, const Icon&) = default;
};

// One monitor as the platform lists it. The name may be missing or blank; the windows subsystem
// derives the monitor id from it.
struct Monitor {
    std::optional<std::string> name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
    Rect work_area;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

}  // namespace teroa::platform
