// The PDF link reader module (libzelto_pdf_links): poppler and the libraries
// it brings are loaded with it, at the first PDF opened.

#include "platform/pdf_links.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

// Appends to the caller's list and leaves it untouched when the document cannot be loaded or is
// locked.
extern "C" Q_DECL_EXPORT void zelto_read_pdf_links(const QString &path, std::vector<platform::PdfPageLink> *out) {
    const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (!doc || doc->isLocked()) return;
    for (int i = 0; i < doc->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (!page) continue;
        for (const std::unique_ptr<Poppler::Link> &link : page->links()) {
            platform::PdfPageLink l;
            l.page = i;
            // Turns a flipped rectangle upright: top 0.3 with height -0.1 becomes top 0.2 with
            // height 0.1.
            l.area = link->linkArea().normalized();
            if (link->linkType() == Poppler::Link::Goto) {
                const auto *go = static_cast<const Poppler::LinkGoto *>(link.get());
                // The page number would belong to another file, so it must not pass for a page of
                // this one.
                if (go->isExternal()) continue;
                const Poppler::LinkDestination dest = go->destination();
                // Poppler counts pages from 1 and callers from 0, so page 1 becomes 0 and anything
                // lower has no target.
                if (dest.pageNumber() < 1) continue;
                l.targetPage = dest.pageNumber() - 1;
                // Left unset when the destination names no height; a top of 1.2 is held to 1.0.
                if (dest.isChangeTop()) l.targetTop = std::clamp(dest.top(), 0.0, 1.0);
            } else if (link->linkType() == Poppler::Link::Browse) {
                l.url = QUrl(static_cast<const Poppler::LinkBrowse *>(link.get())->url());
                if (!l.url.isValid()) continue;
            } else {
                continue;
            }
            out->push_back(l);
        }
    }
}
