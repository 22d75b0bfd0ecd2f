#pragma once
// What the report screens share: the tolerant key lookup of the server's
// maps and the Lucide glyphs they draw.

#include "zelto/core/models/json_read.h"

#include <QColor>

namespace zelto::report_ui {

// The value under `key`, or null when `map` is not a map or lacks it.
inline const Json &field(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}
inline QString text(const Json &map, const char *key) { return asStr(field(map, key)); }

inline constexpr char32_t kRefreshGlyph = 0xe145;
inline constexpr char32_t kExternalGlyph = 0xe0b9;
inline constexpr char32_t kFunnelGlyph = 0xe0dc;
inline constexpr char32_t kCheckGlyph = 0xe06c;
inline constexpr char32_t kPaperPlaneGlyph = 0xe152;
inline constexpr char32_t kInboxGlyph = 0xe0f7;
inline constexpr char32_t kCircleCheckGlyph = 0xe226;
inline constexpr char32_t kClockGlyph = 0xe087;
inline constexpr char32_t kArchiveGlyph = 0xe041;
inline constexpr char32_t kFolderGlyph = 0xe0d7;
inline constexpr char32_t kRotateBackGlyph = 0xe148;
inline constexpr char32_t kPaperclipGlyph = 0xe12d;
inline constexpr char32_t kTaskGlyph = 0xe1d0;
inline constexpr char32_t kDocumentGlyph = 0xe0cc;
inline constexpr char32_t kVideoGlyph = 0xe1a5;
inline constexpr char32_t kFileGlyph = 0xe0c0;
inline constexpr char32_t kImageGlyph = 0xe0f6;
inline constexpr char32_t kRemoveGlyph = 0xe1b2;
inline constexpr char32_t kPlayGlyph = 0xe13c;
inline constexpr char32_t kPauseGlyph = 0xe12e;
inline const QColor kSlate(0xFF64748B);

} // namespace zelto::report_ui
