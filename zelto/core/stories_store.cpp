#include "zelto/core/stories_store.h"

#include "zelto/core/session.h"
#include "zelto/core/tr.h"
#include "zelto/widgets/toast.h"

namespace zelto {

StoriesStore &StoriesStore::I() {
    static StoriesStore store;
    return store;
}

bool storiesEnabledFor() {
    const auto &user = Session::I().user();
    return StoriesStore::I().enabled().value() && !(user && user->isGuest);
}

void openStoriesOfUser(QWidget *, qint64) {
    toast(zelto::tr("Este story já sumiu.", "このストーリーはもう消えました。", "This story is gone."));
}

} // namespace zelto
