/*
 * Fills an empty library with a small set of sample books, readers and loans. The main function
 * first checks that the tables are empty, then does its writing in one transaction: categories
 * before the books and readers that name them, and loans last, since each loan reads its reader,
 * category and book back from the database. Rows refer to each other by plain text, so the
 * category names in the arrays must match the inserted ones exactly.
 */
#include "admin.h"
#include "connection.h"
#include "books.h"
#include "recordset.h"
#include "values.h"
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives the messages below the translation context demo_data, since a free function has no tr() of
// its own.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(demo_data)
};
} // namespace

namespace admin {
namespace {
struct Book {
    QString no;
    QString title;
    QString category;
    QString author;
    QString publisher;
    QString published;
};

// The category of each entry must be one of the three names that fillDemo inserts into 图书类别.
const Book books[] = {
    {u"WX001"_s, u"红楼梦"_data, u"文学"_data, u"曹雪芹"_data, u"人民文学出版社"_data, u"1982-03-01"_s},
    {u"WX002"_s, u"西游记"_data, u"文学"_data, u"吴承恩"_data, u"人民文学出版社"_data, u"1980-05-01"_s},
    {u"WX003"_s, u"水浒传"_data, u"文学"_data, u"施耐庵"_data, u"人民文学出版社"_data, u"1975-10-01"_s},
    {u"WX004"_s, u"三国演义"_data, u"文学"_data, u"罗贯中"_data, u"人民文学出版社"_data, u"1973-12-01"_s},
    {u"WX005"_s, u"呐喊"_data, u"文学"_data, u"鲁迅"_data, u"人民文学出版社"_data, u"1979-06-01"_s},
    {u"WX006"_s, u"彷徨"_data, u"文学"_data, u"鲁迅"_data, u"人民文学出版社"_data, u"1979-06-01"_s},
    {u"WX007"_s, u"骆驼祥子"_data, u"文学"_data, u"老舍"_data, u"人民文学出版社"_data, u"1955-01-01"_s},
    {u"WX008"_s, u"茶馆"_data, u"文学"_data, u"老舍"_data, u"人民文学出版社"_data, u"1958-06-01"_s},
    {u"WX009"_s, u"家"_data, u"文学"_data, u"巴金"_data, u"人民文学出版社"_data, u"1953-07-01"_s},
    {u"WX010"_s, u"子夜"_data, u"文学"_data, u"茅盾"_data, u"人民文学出版社"_data, u"1952-09-01"_s},
    {u"WX011"_s, u"围城"_data, u"文学"_data, u"钱钟书"_data, u"人民文学出版社"_data, u"1980-10-01"_s},
    {u"WX012"_s, u"边城"_data, u"文学"_data, u"沈从文"_data, u"北岳文艺出版社"_data, u"2002-01-01"_s},
    {u"WX013"_s, u"雷雨"_data, u"文学"_data, u"曹禺"_data, u"人民文学出版社"_data, u"1959-04-01"_s},
    {u"WX014"_s, u"平凡的世界"_data, u"文学"_data, u"路遥"_data, u"北京十月文艺出版社"_data, u"2005-01-01"_s},
    {u"LS001"_s, u"史记"_data, u"历史"_data, u"司马迁"_data, u"中华书局"_data, u"1982-11-01"_s},
    {u"LS002"_s, u"资治通鉴"_data, u"历史"_data, u"司马光"_data, u"中华书局"_data, u"1956-06-01"_s},
    {u"LS003"_s, u"汉书"_data, u"历史"_data, u"班固"_data, u"中华书局"_data, u"1962-06-01"_s},
    {u"LS004"_s, u"后汉书"_data, u"历史"_data, u"范晔"_data, u"中华书局"_data, u"1965-05-01"_s},
    {u"LS005"_s, u"三国志"_data, u"历史"_data, u"陈寿"_data, u"中华书局"_data, u"1959-12-01"_s},
    {u"LS006"_s, u"万历十五年"_data, u"历史"_data, u"黄仁宇"_data, u"中华书局"_data, u"1982-05-01"_s},
    {u"LS007"_s, u"中国通史"_data, u"历史"_data, u"吕思勉"_data, u"华东师范大学出版社"_data, u"1992-06-01"_s},
    {u"LS008"_s, u"乡土中国"_data, u"历史"_data, u"费孝通"_data, u"北京大学出版社"_data, u"1998-06-01"_s},
    {u"KJ001"_s, u"梦溪笔谈"_data, u"科学技术"_data, u"沈括"_data, u"上海古籍出版社"_data, u"2003-01-01"_s},
    {u"KJ002"_s, u"天工开物"_data, u"科学技术"_data, u"宋应星"_data, u"岳麓书社"_data, u"2002-07-01"_s},
    {u"KJ003"_s, u"九章算术"_data, u"科学技术"_data, u"刘徽"_data, u"辽宁教育出版社"_data, u"1998-12-01"_s},
    {u"KJ004"_s, u"本草纲目"_data, u"科学技术"_data, u"李时珍"_data, u"人民卫生出版社"_data, u"1982-08-01"_s},
    {u"KJ005"_s, u"齐民要术"_data, u"科学技术"_data, u"贾思勰"_data, u"中华书局"_data, u"2015-03-01"_s},
    {u"KJ006"_s, u"数学分析"_data, u"科学技术"_data, u"华罗庚"_data, u"科学出版社"_data, u"1963-01-01"_s},
    {u"KJ007"_s, u"物理学"_data, u"科学技术"_data, u"程守洙"_data, u"高等教育出版社"_data, u"2006-12-01"_s},
    {u"KJ008"_s, u"计算机程序设计基础"_data, u"科学技术"_data, u"谭浩强"_data, u"清华大学出版社"_data, u"2000-01-01"_s},
};

struct Reader {
    QString name;
    QString no;
    QString sex;
    QString category;
    QString unit;
    QString address;
    QString phone;
};

// The category is the key by which lend finds the quota and loan period, so it must be one of the
// names inserted into 读者类别.
const Reader readers[] = {
    {u"张伟"_data, u"T001"_s, u"男"_data, u"教师"_data, u"第一中学"_data, u"北京市海淀区学院路1号"_data, u"010-62751001"_s},
    {u"李娜"_data, u"T002"_s, u"女"_data, u"教师"_data, u"第一中学"_data, u"北京市海淀区中关村大街8号"_data, u"010-62751002"_s},
    {u"王芳"_data, u"T003"_s, u"女"_data, u"教师"_data, u"第二中学"_data, u"北京市朝阳区建国路5号"_data, u"010-65001003"_s},
    {u"刘洋"_data, u"S001"_s, u"男"_data, u"学生"_data, u"第一中学"_data, u"北京市海淀区学院路3号"_data, u"13800000001"_s},
    {u"陈静"_data, u"S002"_s, u"女"_data, u"学生"_data, u"第一中学"_data, u"北京市西城区西单北大街7号"_data, u"13800000002"_s},
    {u"杨帆"_data, u"S003"_s, u"男"_data, u"学生"_data, u"第二中学"_data, u"北京市东城区王府井大街9号"_data, u"13800000003"_s},
    {u"赵磊"_data, u"S004"_s, u"男"_data, u"学生"_data, u"第二中学"_data, u"北京市丰台区丰台路11号"_data, u"13800000004"_s},
    {u"黄丽"_data, u"S005"_s, u"女"_data, u"学生"_data, u"第二中学"_data, u"北京市石景山区石景山路13号"_data, u"13800000005"_s},
    {u"周强"_data, u"L001"_s, u"男"_data, u"临时读者"_data, u""_s, u"北京市通州区新华大街2号"_data, u"13900000001"_s},
    {u"吴敏"_data, u"L002"_s, u"女"_data, u"临时读者"_data, u""_s, u"北京市昌平区府学路4号"_data, u"13900000002"_s},
};

// A loan as lending makes it: refused at the quota; the loan row, the flag
// and the count written together.
void lend(Connection& conn, const QString& readerNo, const QString& bookNo, const QDate& today)
{
    // Fields are addressed by zero-based position in "select *", so a change in the column order
    // of these tables breaks the indexes below without a compile error.
    Recordset reader(conn), category(conn), book(conn), loans(conn);
    reader.open(u"select * from 读者信息 where 读者编号 = ?"_data, {readerNo});
    category.open(u"select * from 读者类别 where 种类名称 = ?"_data, {reader.text(3)});
    // Field 8 of the reader is the number of books now on loan, field 1 of the category the quota.
    // A 临时读者 has quota 0, so even a first loan is refused, as 0 >= 0. The refusal is silent: the
    // caller gets no error and no loan.
    if (reader.int16(8) >= category.int16(1)) return;
    book.open(u"select * from 书籍信息 where 书籍编号 = ?"_data, {bookNo});
    if (book.text(7) == u"是"_data) return;
    // The condition is meant to match no row: the recordset is opened only to add one. Field 0,
    // the loan number, is not set here.
    loans.open(u"select * from 借阅信息 where 借阅编号 = -1"_data);
    loans.addNew();
    loans.setValue(1, readerNo);
    loans.setValue(2, reader.text(0));
    loans.setValue(3, bookNo);
    loans.setValue(4, book.text(1));
    loans.setValue(5, today);
    // The period is stored in weeks: a 教师 has 4, so the loan is due 28 days after today, and a 学生
    // has 2, so 14 days.
    loans.setValue(6, today.addDays(7 * category.int16(2)));
    loans.update();
    book.setValue(7, u"是"_data);
    book.update();
    // Each call opens the reader afresh, so a second loan to the same reader starts from the count
    // written here: 0 to 1, then 1 to 2.
    reader.setValue(8, reader.int16(8) + 1);
    reader.update();
}
} // namespace

void fillDemo(Connection& conn, const QDate& today)
{
    // All five tables are checked before anything is written, and one row in any of them refuses
    // the whole fill. A table name cannot be a bound parameter, so it is joined into the SQL from
    // these fixed literals.
    for (const char* t : {"图书类别"_data, "书籍信息"_data, "读者类别"_data, "读者信息"_data, "借阅信息"_data}) {
        if (conn.scalar(u"select count(*) from "_s + QString::fromUtf8(t)).toLongLong() > 0)
            throw DbError(Texts::tr("这个图书馆已有数据，演示数据只填入空的图书馆"));
    }
    // An exception from here on skips the commit at the end, so the rows below belong together or
    // not at all.
    Transaction tx(conn);
    for (const auto& [name, no] : {std::pair{u"文学"_data, u"01"_s}, {u"历史"_data, u"02"_s}, {u"科学技术"_data, u"03"_s}})
        conn.exec(u"insert into 图书类别 values (?, ?)"_data, {name, no});
    // Every book and reader shares this date, 30 days before today, so that registration precedes
    // the loans: for today = 31 May it is 1 May.
    const QString registered = values::formatDate(today.addDays(-30));
    for (const Book& b : books) {
        // The final 否 is the lent flag. It has to start as something other than 是, or lend would
        // skip the book.
        books::add(conn, {b.no, b.title, b.category,
                          b.author, b.publisher,
                          b.published, registered, u"否"_data});
    }
    // Values go in by table order: the name, the quota and the weeks of a loan come first, and
    // lend reads them as fields 0, 1 and 2.
    conn.exec(u"insert into 读者类别 values ('教师', 5, 4, 36), ('学生', 3, 2, 12), ('临时读者', 0, 1, 1)"_data);
    for (const Reader& r : readers) {
        // The loan count is not among the named columns, so its starting value is left to the
        // table; lend then raises it.
        conn.exec(u"insert into 读者信息 (读者姓名, 读者编号, 性别, 读者类别, 工作单位, 家庭住址, 电话号码, 登记日期) "
                  "values (?, ?, ?, ?, ?, ?, ?, ?)"_data,
                  {r.name, r.no, r.sex,
                   r.category, r.unit, r.address,
                   r.phone, registered});
    }
    // These stay within the quotas: T001 takes 2 of 5, S001 1 of 3 and S002 2 of 3. No book
    // appears twice, as the second loan of it would be dropped without notice.
    lend(conn, u"T001"_s, u"WX001"_s, today);
    lend(conn, u"T001"_s, u"LS001"_s, today);
    lend(conn, u"S001"_s, u"WX011"_s, today);
    lend(conn, u"S002"_s, u"KJ008"_s, today);
    lend(conn, u"S002"_s, u"WX014"_s, today);
    tx.commit();
}

} // namespace admin
