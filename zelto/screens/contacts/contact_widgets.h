#pragma once
// The buttons and lines the personal-contact screens share.

#include <QString>

class QLabel;
class QVBoxLayout;
class QPushButton;
class QWidget;

namespace zelto::contact_ui {

enum class ButtonKind { Filled, Outlined, Text, Danger, DangerOutlined };

// A button of `kind` named `name`, with an optional Lucide glyph before the text.
QPushButton *button(const QString &text, const QString &name, ButtonKind kind, char32_t icon = 0,
                    QWidget *parent = nullptr);
// Shows `view` (none: nothing) in `slot` instead of what it showed; the old
// view goes at the next turn of the loop, since one of its buttons may be the
// sender of the signal that led here.
void replaceContent(QVBoxLayout *slot, QWidget *view);
// A wrapping label in `color` (a style-sheet colour) named `name`.
QLabel *line(const QString &text, const QString &name, const char *color, QWidget *parent = nullptr);

} // namespace zelto::contact_ui

namespace zelto::contact_ui::glyph {
inline constexpr char32_t kSearch = 0xe151;
inline constexpr char32_t kCopy = 0xe09e;
inline constexpr char32_t kShare = 0xe156;
inline constexpr char32_t kRefresh = 0xe145;
inline constexpr char32_t kUser = 0xe19f;
inline constexpr char32_t kBuilding = 0xe290;
inline constexpr char32_t kUserMinus = 0xe1a1;
inline constexpr char32_t kBan = 0xe051;
inline constexpr char32_t kFlag = 0xe0d1;
inline constexpr char32_t kKeypad = 0xe0e9;
inline constexpr char32_t kUserPlus = 0xe1a2;
} // namespace zelto::contact_ui::glyph
