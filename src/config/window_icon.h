#pragma once

#include <array>
#include <cstdint>

namespace teroa {

// The application's default window icon, also the tray icon: 16 by 16 pixels, RGBA with 8 bits
// each, rows from the top.
struct WindowIcon {
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 16;
    std::array<std::uint8_t, kWidth * kHeight * 4> rgba;
};

const WindowIcon& default_window_icon();

}  // namespace teroa
