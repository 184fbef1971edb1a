// Every action of the rights table, tried through the library's own
// functions (as a screen or a tool calls them) under each right: a refused
// right gets the table's refusal and the library keeps every byte; an
// allowed one does the action.
#include "cataloguing.h"
#include "connection.h"
#include "exchange.h"
#include "holddesk.h"
#include "marcfixture.h"
#include "marcimport.h"
#include "overdue.h"
#include "recordset.h"
#include "readerpins.h"
#include "rights.h"
#include "schema.h"
#include "settings.h"
#include "stocktake.h"
#include "testlibrary.h"
#include "roster.h"
#include "titles.h"
#include "withdrawals.h"

#include <QTest>
#include <functional>
#include <map>

class TestRights : public QObject {
    Q_OBJECT
private slots:
    void everyAction_data();
    void everyAction();
    void everyActionHasACase();
    void noRightIsTheTools();
};

namespace {
using rights::Action;

void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"B1"_qs, u"三国演义"_qs);
    lib.addBook(u"B2"_qs, u"红楼梦"_qs);
    lib.addReaderCategory(u"学生"_qs, 3, 4);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    lib.exec(u"update 读者信息 set 电话号码 = '13800000000' where 读者编号 = 'R1'"_qs);
    // An overdue loan of B2.
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
             "values ('R1', '张三', 'B2', '红楼梦', '2020-01-01', '2020-02-01')"_qs);
    lib.exec(u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 = 'B2'"_qs);
    lib.exec(u"update 读者信息 set 已借数量 = 1 where 读者编号 = 'R1'"_qs);
}

// Every row of every table: what a refused action must leave as it was.
QString everything(TestLibrary& lib)
{
    QString out;
    for (const schema::Table& t : schema::tables()) out += t.name + u"\n"_qs + lib.dump(u"select * from "_qs + t.name) + u"\n"_qs;
    return out;
}

struct Case {
    // Before the right is given (as the tools, which may do everything).
    std::function<void(TestLibrary&)> prepare;
    // The action; returns what it produced, for the allowed right to show.
    std::function<QString(Connection&)> act;
};

Recordset& bookRow(Recordset& rs)
{
    rs.open(u"select * from 书籍信息 where 书籍编号 = 'B1'"_qs);
    return rs;
}

const std::map<QString, Case>& cases()
{
    static const std::map<QString, Case> m = {
        {u"EditRecords"_qs,
         {{},
          [](Connection& c) {
              Recordset rs(c);
              bookRow(rs).setValue(1, u"水浒传"_qs);
              rs.update();
              Recordset del(c);
              bookRow(del).deleteRow();
              return QString();
          }}},
        {u"AddAccount"_qs,
         {{},
          [](Connection& c) {
              Recordset rs(c);
              rs.open(u"select * from 系统管理 where 用户名 = ''"_qs);
              rs.addNew();
              rs.setValue(0, u"bob"_qs);
              rs.setValue(1, u"pw"_qs);
              rs.setValue(2, u"guest"_qs);
              rs.update();
              return QString();
          }}},
        {u"ImportData"_qs,
         {{},
          [](Connection& c) {
              const exchange::Plan p = exchange::prepare(c, u"图书类别"_qs, "类别名称,种类编号\r\n历史,K\r\n");
              exchange::write(c, p);
              return QString();
          }}},
        {u"ExportReaders"_qs,
         {{},
          [](Connection& c) {
              QByteArray out;
              exchange::exportCsv(c, u"读者信息"_qs, out);
              return QString::fromUtf8(out);
          }}},
        {u"ImportMarc"_qs,
         {{},
          [](Connection& c) {
              marcimport::Options o;
              o.category = u"文学"_qs;
              o.prefix = u"M"_qs;
              const marcimport::Plan p =
                  marcimport::prepare(c, marcfixture::marcXml({u"001 x1\n245 10 $a西游记\n260    $a北京 :$b人民文学出版社,$c1990."_qs}), o);
              marcimport::write(c, p);
              return QString();
          }}},
        {u"Catalogue"_qs,
         {{},
          [](Connection& c) {
              books::Extra d;
              d.details.isbn = u"9787020002207"_qs;
              cataloguing::save(c, {u"B9"_qs, u"西游记"_qs, u"文学"_qs, u"吴承恩"_qs, u"人民文学出版社"_qs, u"1980-05-01"_qs,
                                    u"2027-01-01"_qs, u"否"_qs},
                                d);
              return QString();
          }}},
        {u"MergeTitles"_qs,
         {[](TestLibrary& lib) {
              lib.addBook(u"M1"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"甲社"_qs);
              lib.addBook(u"M2"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"乙社"_qs);
          },
          [](Connection& c) {
              cataloguing::mergeTitles(c, {titles::titleOf(c, u"M1"_qs), titles::titleOf(c, u"M2"_qs)});
              return QString();
          }}},
        {u"Withdraw"_qs,
         {{},
          [](Connection& c) {
              withdrawals::withdraw(c, u"B1"_qs, u"损坏"_qs, {});
              return QString();
          }}},
        {u"StartStocktake"_qs,
         {{},
          [](Connection& c) { return QString::number(stocktake::start(c, {})); }}},
        {u"FinishStocktake"_qs,
         {[](TestLibrary& lib) { stocktake::start(lib.conn(), {}); },
          [](Connection& c) {
              stocktake::finish(c, 1, false);
              return QString();
          }}},
        {u"CancelStocktake"_qs,
         {[](TestLibrary& lib) {
              stocktake::scan(lib.conn(), stocktake::start(lib.conn(), {}), {u"B1"_qs});
          },
          [](Connection& c) {
              stocktake::cancel(c, 1);
              return QString();
          }}},
        {u"ChangeSettings"_qs,
         {{},
          [](Connection& c) {
              settings::set(c, settings::kMaxRenewals, u"3"_qs);
              return QString();
          }}},
        {u"SetReaderPin"_qs,
         {{},
          [](Connection& c) {
              readerpins::set(c, u"R1"_qs, u"2468"_qs);
              return QString();
          }}},
        {u"CancelHold"_qs,
         {[](TestLibrary& lib) {
              // R2 waits for 红楼梦, whose one copy R1 has.
              lib.addReader(u"R2"_qs, u"李四"_qs, u"学生"_qs);
              QCOMPARE(holds::place(lib.conn(), u"R2"_qs, u"B2"_qs).outcome, holds::PlaceOutcome::Placed);
          },
          [](Connection& c) {
              holddesk::cancel(c, holds::list(c).front().id);
              return QString();
          }}},
        {u"UpdateRoster"_qs,
         {[](TestLibrary& lib) { lib.addReaderCategory(u"新生"_qs, 3, 2); },
          [](Connection& c) {
              roster::apply(c, roster::read("学号,姓名,班级\nN1,新同学,一班\n"), {{u"新生"_qs}, u"离校"_qs},
                            QDate(2027, 9, 1));
              return QString();
          }}},
    };
    return m;
}

// The actions that withhold part of what they read rather than refuse.
QString overdueList(Connection& c)
{
    QStringList out;
    for (const overdue::Loan& l : overdue::list(c, QDate(2027, 1, 1))) out << l.readerName + u"|"_qs + l.phone;
    return out.join(u'\n');
}
} // namespace

void TestRights::everyAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("allowed");
    // A right stored another way than the two ("System", "guest "): the
    // grids and the add-user screen treat it as not guest, as they always
    // have; every later action asks for "system" exactly.
    const QStringList spec = {u"EditRecords"_qs, u"AddAccount"_qs};
    for (const rights::Entry& e : rights::table()) {
        const QString a = QString::fromLatin1(e.name);
        QTest::addRow("%s system", e.name) << a << u"system"_qs << true;
        QTest::addRow("%s guest", e.name) << a << u"guest"_qs << false;
        QTest::addRow("%s System", e.name) << a << u"System"_qs << spec.contains(a);
    }
}

void TestRights::everyAction()
{
    QFETCH(QString, action);
    QFETCH(QString, right);
    QFETCH(bool, allowed);
    TestLibrary lib;
    shelf(lib);
    const rights::Entry* entry = nullptr;
    for (const rights::Entry& e : rights::table())
        if (QString::fromLatin1(e.name) == action) entry = &e;
    QVERIFY(entry);
    QCOMPARE(rights::allows(right, entry->action), allowed);

    if (action == u"ReaderContacts"_qs) {
        rights::logIn(lib.conn(), u"u"_qs, right);
        QCOMPARE(overdueList(lib.conn()), allowed ? u"张三|13800000000"_qs : u"张三|"_qs);
        // The notices and the CSV are made from that list.
        QCOMPARE(QString::fromUtf8(overdue::toCsv(overdue::list(lib.conn(), QDate(2027, 1, 1)))).contains(u"13800000000"_qs),
                 allowed);
        return;
    }
    const auto it = cases().find(action);
    if (action == u"EditLabelSheets"_qs) QSKIP("tried by the screens' test");
    QVERIFY2(it != cases().end(), qPrintable(action));
    if (it->second.prepare) it->second.prepare(lib);
    rights::logIn(lib.conn(), u"u"_qs, right);
    const QString before = everything(lib);
    QString refusal, produced;
    try {
        produced = it->second.act(lib.conn());
    } catch (const DbError& e) {
        refusal = e.description();
    }
    if (allowed) {
        QCOMPARE(refusal, QString());
        // A write changed the library; the export produced the readers.
        if (action == u"ExportReaders"_qs) QVERIFY(produced.contains(u"13800000000"_qs));
        else QVERIFY(everything(lib) != before);
    } else {
        QCOMPARE(refusal, rights::refusal(right, entry->action));
        // Our screens name the two rights by their role; another stored text as it is.
        QVERIFY(refusal.startsWith(rights::shownName(right) != right ? rights::shownName(right) + u"不能"_qs
                                                                      : u"“%1”权限的用户不能"_qs.arg(right)));
        QCOMPARE(everything(lib), before);
    }
}

void TestRights::everyActionHasACase()
{
    // A new action without its case here fails: every action is tried.
    for (const rights::Entry& e : rights::table()) {
        const QString a = QString::fromLatin1(e.name);
        // The label sheets live with the printing (which a data test does
        // not link): the screens' test tries them.
        QVERIFY2(a == u"ReaderContacts"_qs || a == u"EditLabelSheets"_qs || cases().count(a), e.name);
        QCOMPARE(int(rights::entry(e.action).action), int(e.action));
    }
}

void TestRights::noRightIsTheTools()
{
    // lendra-admin opens the library with the file's own access: no right, everything open.
    TestLibrary lib;
    shelf(lib);
    for (const rights::Entry& e : rights::table()) QVERIFY(rights::allows(lib.conn(), e.action));
    QCOMPARE(overdueList(lib.conn()), u"张三|13800000000"_qs);
}

QTEST_MAIN(TestRights)
#include "test_rights.moc"
