#pragma once
// The unread badge's pixels, shared by the Qt runner and the plain Win32
// layer: a red disc of radius 16 with a one-pixel soft edge, the count's text
// in white over it, transparent outside. Plain C++ (no Qt, no Windows).

#include <cmath>
#include <cstdint>
#include <string>

namespace platform::win32 {

inline constexpr int kBadgeSide = 32;
inline constexpr int kBadgeBytes = kBadgeSide * kBadgeSide * 4;

// The badge's text: the count in decimal below 100, else "99+".
inline std::string BadgeText(int count) { return count < 100 ? std::to_string(count) : std::string("99+"); }

// The character height of the badge's bold font for a text of `length` characters.
inline int BadgeFontHeight(std::size_t length) { return length <= 1 ? 23 : length == 2 ? 19 : 15; }

// Fills `out` (32 by 32, top-down, bytes blue, green, red, alpha, colour
// premultiplied by alpha) from the white text drawn on black into `text`
// (same layout; only its red byte is read).
inline void ComposeBadgePixels(const std::uint8_t *text, std::uint8_t *out) {
    for (int y = 0; y < kBadgeSide; ++y) {
        for (int x = 0; x < kBadgeSide; ++x) {
            const double dx = x - 15.5, dy = y - 15.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            double a = 15.5 - d + 0.5;
            a = a < 0 ? 0 : a > 1 ? 1 : a;
            const int at = (y * kBadgeSide + x) * 4;
            const double t = text[at + 2] / 255.0 * a;
            const double red = ((1 - t) * 220 + t * 255) * a;
            const double other = ((1 - t) * 38 + t * 255) * a;
            out[at + 0] = static_cast<std::uint8_t>(other);
            out[at + 1] = static_cast<std::uint8_t>(other);
            out[at + 2] = static_cast<std::uint8_t>(red);
            out[at + 3] = static_cast<std::uint8_t>(a * 255);
        }
    }
}

} // namespace platform::win32
