#pragma once
// Story texts are measured in user-perceived characters (a flag or a family
// emoji counts as one), and their fields refuse typing beyond the limit.

#include <QString>

#include <functional>

class QTextEdit;

namespace zelto {

// The number of grapheme clusters of `text`.
int storyGraphemeCount(const QString &text);

// Keeps `edit` at most `max()` grapheme clusters long: a change that goes
// beyond it is taken back, the caret where it was.
void limitStoryText(QTextEdit *edit, std::function<int()> max);

} // namespace zelto
