/*
 * Fetches the reader from its on-demand module and lets it fill a local list, which stays empty
 * without the reader.
 */
#include "platform/pdf_links.h"

#include "platform/on_demand.h"

namespace platform {

std::vector<PdfPageLink> readPdfLinks(const QString &path) {
    std::vector<PdfPageLink> links;
    using ReadFn = void(const QString &, std::vector<PdfPageLink> *);
    if (ReadFn *read = onDemandFunction<ReadFn>(QStringLiteral("zelto_pdf_links"), "zelto_read_pdf_links"))
        read(path, &links);
    return links;
}

} // namespace platform
