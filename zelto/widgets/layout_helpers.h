#pragma once
// Small pieces that screens rebuilding rows, paging lists and drawing panes share.

#include <functional>

class QAbstractScrollArea;
class QLayout;
class QWidget;

namespace zelto {

// A 1-pixel vertical divider in the border colour.
QWidget *verticalDivider(QWidget *parent);

// Takes every item out of `layout`; their widgets go on the next turn of the
// event loop (one of them may be running the slot that rebuilds), unnamed at
// once so that a lookup by name finds only the new ones.
void discardLayoutItems(QLayout *layout);

// Pages a list as it nears its end: `more` runs whenever the visible view's
// scroll position comes within `nearEnd` pixels of its end, as it scrolls or
// its content changes height. Call the returned check after a page lands: a
// page that leaves nothing to scroll changes no scroll range, and would
// otherwise leave the next page out of reach. `more` itself decides whether
// there is a page left to load.
std::function<void()> loadNearTheEnd(QAbstractScrollArea *view, int nearEnd, std::function<void()> more);

} // namespace zelto
