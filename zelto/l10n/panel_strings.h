#pragma once
// Texts of the desktop's side-by-side conversation panels. Counts are filled
// in after translation, so each language places them where its text has them.

#include <QString>

namespace zelto {

QString panelOpenBesideText();
QString panelCloseText();
QString panelMaximizeText();
QString panelRestoreText();
QString panelDropText();
QString panelDockText();
QString panelSwapText();
QString panelMoveText();
QString panelResizeText();
// The refusal when the panels are full (6 conversations).
QString panelLimitText();
// The refusal when the window is too narrow; `fits` conversations fit at its width.
QString panelNarrowText(int fits);
// The notice that only `shown` of `total` open conversations fit.
QString panelHiddenText(int shown, int total);
// The badge of `n` new messages.
QString panelNewText(int n);

} // namespace zelto
