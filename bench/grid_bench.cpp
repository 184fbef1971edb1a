// The book grid's first paint beside the program a user would try first: a
// QSqlTableModel and a QTableView on the same file, fetching lazily as Qt
// does by default (the first 256 rows, the rest as the view scrolls). Both
// sides time the same thing: a new result bound to a view that is already
// shown, and the view grabbed; the previous result is released as a new
// search releases it. The peer's rows are as high as the grid's, so both
// paint the same rows: at Qt's default height it would show 23 rows where
// the grid shows 31, and a third fewer cells to paint is not a faster grid.
#include "pairs.h"
#include "recordgrid.h"
#include "recordset.h"

#include <QHeaderView>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <memory>

namespace {

const benchpairs::Registrar grid("1 read", [](benchpairs::Context& ctx) {
    Connection& conn = ctx.conn;
    auto ours = std::make_shared<RecordGrid>();
    ours->resize(1024, 700);
    ours->show();

    auto db = std::make_shared<QSqlDatabase>(QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"peer"_qs));
    db->setDatabaseName(ctx.library);
    // Without Qt's SQLite driver (libqt6sql6-sqlite) the row says so and the others run.
    const std::string cannot = db->open() ? std::string() : "the peer cannot open the library: " + db->lastError().text().toStdString();
    auto peer = std::make_shared<QTableView>();
    peer->resize(1024, 700);
    peer->verticalHeader()->setDefaultSectionSize(ours->verticalHeader()->defaultSectionSize());
    peer->show();

    std::vector<benchpairs::Pair> pairs;
    pairs.push_back({"grid_first_paint", 1.2,
                     [&conn, ours](benchmark::State& s) {
                         for (auto _ : s) {
                             auto rs = std::make_shared<Recordset>(conn);
                             rs->openFirst(u"select * from 书籍信息"_qs); // as 图书信息管理 opens it
                             ours->setDataSource(rs);
                             const QPixmap shot = ours->grab();
                             benchmark::DoNotOptimize(shot.cacheKey());
                         }
                         ours->setDataSource(nullptr);
                     },
                     [db, peer, cannot](benchmark::State& s) {
                         if (!cannot.empty()) {
                             s.SkipWithError(cannot.c_str());
                             return;
                         }
                         std::unique_ptr<QSqlTableModel> shown;
                         for (auto _ : s) {
                             auto model = std::make_unique<QSqlTableModel>(nullptr, *db);
                             model->setTable(u"书籍信息"_qs);
                             model->select();
                             peer->setModel(model.get());
                             shown = std::move(model);
                             const QPixmap shot = peer->grab();
                             benchmark::DoNotOptimize(shot.cacheKey());
                         }
                         peer->setModel(nullptr);
                     }});
    return pairs;
});

} // namespace
