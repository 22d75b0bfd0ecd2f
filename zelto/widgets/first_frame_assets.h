#pragma once
// What the first frame draws with that takes milliseconds to make ready and
// needs no window: the font list of the system with the icon font added to
// it, and the decoded brand logo. Prepared on a worker thread while start-up
// goes on, they are ready (or nearly) when the root view is built; the view
// uses the very same fonts and image either way, so nothing drawn depends on
// whether the preparation came first.

#include <QCoro/QCoroTask>

namespace zelto {

// Prepares them off the UI thread; ends once they are ready. Without a GUI
// application (no font list to read) it does nothing.
QCoro::Task<void> prepareFirstFrameAssets();

} // namespace zelto
