#pragma once
// PDF thumbnails rendered by the thumbnail renderer program
// (zelto_pdf_thumbs, beside the app library), in processes that last for the
// run. QtPdf renders one page at a time in a whole process, and its PDF
// engine hands memory back to the system about a hundred and seventy times
// a page, each time waiting for every other CPU then running a thread of the
// process to drop its address caches. In processes of their own, two pages
// render side by side and the program's UI thread is left out of it.

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace zelto {

class PdfThumbProcesses {
public:
    // The renderer program; empty when it is not installed, and then the
    // pages are rendered in this process.
    static QString program();
    // Replaces the program (tests); an empty text renders in this process,
    // and a null one finds the installed program again.
    static void setProgram(const QString &path);

    // The PNG of the first page of the PDF at `path`, as renderPdfFirstPage
    // gives it, from an idle renderer (started when none is idle). Empty bytes
    // when the renderer fails or ends before answering. Cancelling the future
    // ends its renderer. Called on the UI thread.
    static QFuture<QByteArray> render(const QString &path, int width, int minHeight, int maxHeight);
    // Renderer processes running now.
    static int running();
};

} // namespace zelto
