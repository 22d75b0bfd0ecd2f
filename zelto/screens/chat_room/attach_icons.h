/*
 * Names single characters as char32_t code points; each shows its icon only when drawn in the
 * Lucide font, which the attach menu does by passing the code through lucideGlyph and setting
 * lucideFont.
 */
#pragma once
// Lucide glyphs of the attach menu, preview and crop editor.

namespace zelto::attach_icons {
inline constexpr char32_t kSend = 0xe152;
inline constexpr char32_t kCrop = 0xe0ab;
inline constexpr char32_t kRotateCcw = 0xe148;
inline constexpr char32_t kFile = 0xe0c0;
inline constexpr char32_t kFileText = 0xe0cc;
inline constexpr char32_t kVideo = 0xe1a5;
inline constexpr char32_t kImage = 0xe0f6;
inline constexpr char32_t kImages = 0xe5c4;
inline constexpr char32_t kMusic = 0xe122;
inline constexpr char32_t kMapPin = 0xe111;
inline constexpr char32_t kFilePlus = 0xe0c9;
inline constexpr char32_t kCaptions = 0xe3a4;
inline constexpr char32_t kX = 0xe1b2;
} // namespace zelto::attach_icons
