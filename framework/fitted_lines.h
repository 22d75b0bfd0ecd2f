#pragma once
// Keeps a plain text field as high as its laid-out lines, from `minLines` to
// `maxLines`; past that it scrolls. The height is fitted again whenever the
// text, the font, the style or the width changes, so a style sheet's font
// (which reaches the field only when it is polished) counts from then on.

class QPlainTextEdit;

namespace framework {

void fitToLines(QPlainTextEdit *edit, int minLines, int maxLines);
// The height `edit` needs for its current lines, kept within the bounds.
int fittedHeight(const QPlainTextEdit *edit, int minLines, int maxLines);

} // namespace framework
