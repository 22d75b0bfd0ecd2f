/*
 * Says whether stories are on for the current user; opening one just shows a toast.
 */
#include "zelto/core/stories_store.h"

#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/toast_host.h"

namespace zelto {

StoriesStore &StoriesStore::I() {
    static StoriesStore store;
    return store;
}

bool storiesEnabledFor() {
    const auto &user = Session::I().user();
    // Without a signed-in user the server's switch alone decides; only a guest is shut out.
    return StoriesStore::I().enabled().value() && !(user && user->isGuest);
}

void openStoriesOfUser(QWidget *, qint64) {
    framework::ToastHost::toast(zelto::tr("Este story já sumiu.", "このストーリーはもう消えました。", "This story is gone."));
}

} // namespace zelto
