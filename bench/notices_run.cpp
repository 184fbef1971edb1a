// Time and peak memory of printing overdue notices, in a process of its own
// so the peak is the notices' alone:
//   lendra-bench-notices N [pdf|printer] [page|slips]
// pdf: lendra-admin's path (a new PDF file); printer: the screen's path (a
// QPrinter from the print dialog, here printing to a PDF file). Prints
// notices, pages, ms, ms_per_1000, peak_kib, before_kib (the process with
// its notices in memory, before printing) and printing_kib (peak above that).
#include "notices.h"
#include "notices_data.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lendra-bench-notices N [pdf|printer] [page|slips]\n");
        return 64;
    }
    const int n = std::atoi(argv[1]);
    const bool printer = argc > 2 && !std::strcmp(argv[2], "printer");
    notices::Options o;
    o.layout = argc > 3 && !std::strcmp(argv[3], "slips") ? notices::Layout::Slips : notices::Layout::Page;
    o.today = QDate(2026, 12, 25);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"notices.pdf"_qs);
    const auto list = benchnotices::make(n);
    rusage before{};
    getrusage(RUSAGE_SELF, &before); // the notices themselves, what the list holds

    QElapsedTimer t;
    t.start();
    notices::Outcome out;
    if (printer) {
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        out = notices::paint(p, list, o);
    } else {
        out = notices::writePdf(file, list, o);
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("notices %lld\npages %d\nms %.0f\nms_per_1000 %.1f\npeak_kib %ld\nbefore_kib %ld\nprinting_kib %ld\n"
                "file_kib %lld\n",
                out.notices, out.pages, ms, ms * 1000 / n, u.ru_maxrss, before.ru_maxrss, u.ru_maxrss - before.ru_maxrss,
                QFile(file).size() / 1024);
    return out.notices == n ? 0 : 1;
}
