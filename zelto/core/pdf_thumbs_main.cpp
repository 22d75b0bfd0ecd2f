// The thumbnail renderer (zelto_pdf_thumbs), which PdfThumbProcesses starts:
// it reads requests, one a line, "<width> <least height> <greatest height>
// <percent-encoded path>", and answers each with the PNG's length in bytes
// on a line of its own and then the PNG (no bytes when the page does not
// render). It ends when its input ends.
#include "zelto/core/pdf_first_page.h"

#include <QByteArray>
#include <QList>
#include <QString>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main() {
#if defined(__GLIBC__)
    // Each page takes and frees a few megabytes (the page, its rows, the
    // PNG): kept by the allocator rather than handed back and faulted in
    // again page by page for the next one.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QList<QByteArray> parts = QByteArray::fromStdString(line).split(' ');
        QByteArray png;
        if (parts.size() == 4)
            png = zelto::renderPdfFirstPage(QString::fromUtf8(QByteArray::fromPercentEncoding(parts[3])), parts[0].toInt(),
                                            parts[1].toInt(), parts[2].toInt());
        std::printf("%lld\n", static_cast<long long>(png.size()));
        std::fwrite(png.constData(), 1, static_cast<std::size_t>(png.size()), stdout);
        std::fflush(stdout);
    }
    // What QtPdf's engine set up lasts to the end; nothing here needs taking down.
    std::_Exit(0);
}
