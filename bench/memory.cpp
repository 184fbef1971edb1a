// Peak memory with all books read into a record grid and painted, against
// a bare Qt table view painting 20 rows of Chinese text: the Chinese font
// is a cost of every window that shows the library, not of its rows.
//   lendra-bench-memory grid FILE   prints peak_kib and data_bytes
//   lendra-bench-memory bare        prints peak_kib
//   lendra-bench-memory peer FILE   prints peak_kib: a QSqlTableModel holding every book
//                                   (fetched to the end) in a QTableView, painted
#include "application.h"
#include "connection.h"
#include "recordgrid.h"
#include "recordset.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace {
long peakKib();
// Resident now, for the stage lines on standard error.
long residentKib()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}
// Resident anonymous and file-backed memory (code pages of the libraries).
void residentParts(long& anon, long& file)
{
    anon = file = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "RssAnon: %ld", &anon);
            std::sscanf(line, "RssFile: %ld", &file);
        }
        std::fclose(f);
    }
}
void stage(const char* what)
{
    long anon = 0, file = 0;
    residentParts(anon, file);
    std::fprintf(stderr, "%-28s resident %6ld KiB (anonymous %6ld, files %6ld), peak %6ld KiB\n", what, residentKib(),
                 anon, file, peakKib());
}

long peakKib()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
} // namespace

int main(int argc, char** argv)
{
    const bool grid = argc > 2 && !std::strcmp(argv[1], "grid");
    const bool peer = argc > 2 && !std::strcmp(argv[1], "peer");
    if (!grid && !peer && !(argc > 1 && !std::strcmp(argv[1], "bare"))) {
        std::fprintf(stderr, "usage: lendra-bench-memory grid FILE | peer FILE | bare\n");
        return 64;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    LendraApplication app(argc, argv);
    app.loadChinese();
    if (peer) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs);
        db.setDatabaseName(QString::fromLocal8Bit(argv[2]));
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", db.lastError().text().toUtf8().constData());
            return 1;
        }
        QSqlTableModel model(nullptr, db);
        model.setTable(u"书籍信息"_qs);
        model.select();
        while (model.canFetchMore()) model.fetchMore();
        stage("every row fetched");
        QTableView view;
        view.setModel(&model);
        view.resize(1024, 700);
        view.show();
        view.grab();
        stage("painted");
        QCoreApplication::processEvents();
        std::printf("peak_kib %ld\nrows %d\n", peakKib(), model.rowCount());
        return 0;
    }
    if (!grid) {
        // As many rows as the grid shows, each with text like a book's.
        QStandardItemModel model(20, 8);
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 8; ++c) model.setItem(r, c, new QStandardItem(u"图书馆的书%1"_qs.arg(r * 8 + c)));
        QTableView view;
        view.setModel(&model);
        view.resize(1024, 700);
        view.show();
        view.grab();
        QCoreApplication::processEvents();
        stage("painted");
        std::printf("peak_kib %ld\n", peakKib());
        return 0;
    }
    try {
        // Opened as the program opens it: the full check on its own connection.
        Connection conn;
        conn.open(u"data source="_qs + QString::fromLocal8Bit(argv[2]), Connection::FullCheck::Background);
        conn.awaitCheck();
        // The size of the rows as SQLite hands them over: the bytes of every value.
        const qlonglong bytes =
            conn.scalar(u"select sum(length(cast(书籍编号 as blob)) + length(cast(书名 as blob)) + "
                        "length(cast(类别 as blob)) + length(cast(作者 as blob)) + length(cast(出版社 as blob)) + "
                        "length(cast(出版日期 as blob)) + length(cast(登记日期 as blob)) + "
                        "length(cast(是否被借出 as blob))) from 书籍信息"_qs)
                .toLongLong();
        const qlonglong rows = conn.scalar(u"select count(*) from 书籍信息"_qs).toLongLong();
        stage("library open");
        RecordGrid view;
        view.resize(1024, 700);
        view.show();
        auto rs = std::make_shared<Recordset>(conn);
        stage("view shown");
        // Opened as 图书信息管理 opens it, then read to the end at once (as
        // Ctrl+End does), so that the painting comes as in the bare program.
        rs->openFirst(u"select * from 书籍信息"_qs);
        view.setDataSource(rs);
        stage("first rows bound");
        view.recordModel()->readAll();
        stage("every row read");
        view.grab();
        QCoreApplication::processEvents();
        stage("painted");
        std::printf("peak_kib %ld\ndata_bytes %lld\nrows %lld\n", peakKib(), bytes, rows);
        view.setDataSource(nullptr);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 1;
    }
    return 0;
}
