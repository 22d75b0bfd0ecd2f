#pragma once
// Two small pieces that screens rebuilding rows and drawing panes share.

class QLayout;
class QWidget;

namespace zelto {

// A 1-pixel vertical divider in the border colour.
QWidget *verticalDivider(QWidget *parent);

// Takes every item out of `layout`; their widgets go on the next turn of the
// event loop (one of them may be running the slot that rebuilds), unnamed at
// once so that a lookup by name finds only the new ones.
void discardLayoutItems(QLayout *layout);

} // namespace zelto
