/*
 * Routes sharing to the installed object or the system's, and shares a list item by item.
 */
#include "platform/share.h"

namespace platform {

namespace {
Share *installedShare = nullptr;
} // namespace

Share &Share::I() {
    static SystemShare system;
    return installedShare ? *installedShare : system;
}

void Share::install(Share *share) { installedShare = share; }

bool Share::shareFiles(const QList<Item> &items, const QRect &anchor) {
    bool all = !items.isEmpty();
    // shareFile stands before `&& all`, so one failed item doesn't stop the later ones.
    for (const Item &item : items) all = shareFile(item.path, item.mime, item.name, QString(), anchor) && all;
    return all;
}

} // namespace platform
