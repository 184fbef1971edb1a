#include "admin.h"
#include "connection.h"
#include "books.h"
#include "recordset.h"
#include "values.h"

namespace admin {
namespace {
struct Book {
    const char16_t* no;
    const char16_t* title;
    const char16_t* category;
    const char16_t* author;
    const char16_t* publisher;
    const char16_t* published;
};

const Book books[] = {
    {u"WX001", u"红楼梦", u"文学", u"曹雪芹", u"人民文学出版社", u"1982-03-01"},
    {u"WX002", u"西游记", u"文学", u"吴承恩", u"人民文学出版社", u"1980-05-01"},
    {u"WX003", u"水浒传", u"文学", u"施耐庵", u"人民文学出版社", u"1975-10-01"},
    {u"WX004", u"三国演义", u"文学", u"罗贯中", u"人民文学出版社", u"1973-12-01"},
    {u"WX005", u"呐喊", u"文学", u"鲁迅", u"人民文学出版社", u"1979-06-01"},
    {u"WX006", u"彷徨", u"文学", u"鲁迅", u"人民文学出版社", u"1979-06-01"},
    {u"WX007", u"骆驼祥子", u"文学", u"老舍", u"人民文学出版社", u"1955-01-01"},
    {u"WX008", u"茶馆", u"文学", u"老舍", u"人民文学出版社", u"1958-06-01"},
    {u"WX009", u"家", u"文学", u"巴金", u"人民文学出版社", u"1953-07-01"},
    {u"WX010", u"子夜", u"文学", u"茅盾", u"人民文学出版社", u"1952-09-01"},
    {u"WX011", u"围城", u"文学", u"钱钟书", u"人民文学出版社", u"1980-10-01"},
    {u"WX012", u"边城", u"文学", u"沈从文", u"北岳文艺出版社", u"2002-01-01"},
    {u"WX013", u"雷雨", u"文学", u"曹禺", u"人民文学出版社", u"1959-04-01"},
    {u"WX014", u"平凡的世界", u"文学", u"路遥", u"北京十月文艺出版社", u"2005-01-01"},
    {u"LS001", u"史记", u"历史", u"司马迁", u"中华书局", u"1982-11-01"},
    {u"LS002", u"资治通鉴", u"历史", u"司马光", u"中华书局", u"1956-06-01"},
    {u"LS003", u"汉书", u"历史", u"班固", u"中华书局", u"1962-06-01"},
    {u"LS004", u"后汉书", u"历史", u"范晔", u"中华书局", u"1965-05-01"},
    {u"LS005", u"三国志", u"历史", u"陈寿", u"中华书局", u"1959-12-01"},
    {u"LS006", u"万历十五年", u"历史", u"黄仁宇", u"中华书局", u"1982-05-01"},
    {u"LS007", u"中国通史", u"历史", u"吕思勉", u"华东师范大学出版社", u"1992-06-01"},
    {u"LS008", u"乡土中国", u"历史", u"费孝通", u"北京大学出版社", u"1998-06-01"},
    {u"KJ001", u"梦溪笔谈", u"科学技术", u"沈括", u"上海古籍出版社", u"2003-01-01"},
    {u"KJ002", u"天工开物", u"科学技术", u"宋应星", u"岳麓书社", u"2002-07-01"},
    {u"KJ003", u"九章算术", u"科学技术", u"刘徽", u"辽宁教育出版社", u"1998-12-01"},
    {u"KJ004", u"本草纲目", u"科学技术", u"李时珍", u"人民卫生出版社", u"1982-08-01"},
    {u"KJ005", u"齐民要术", u"科学技术", u"贾思勰", u"中华书局", u"2015-03-01"},
    {u"KJ006", u"数学分析", u"科学技术", u"华罗庚", u"科学出版社", u"1963-01-01"},
    {u"KJ007", u"物理学", u"科学技术", u"程守洙", u"高等教育出版社", u"2006-12-01"},
    {u"KJ008", u"计算机程序设计基础", u"科学技术", u"谭浩强", u"清华大学出版社", u"2000-01-01"},
};

struct Reader {
    const char16_t* name;
    const char16_t* no;
    const char16_t* sex;
    const char16_t* category;
    const char16_t* unit;
    const char16_t* address;
    const char16_t* phone;
};

const Reader readers[] = {
    {u"张伟", u"T001", u"男", u"教师", u"第一中学", u"北京市海淀区学院路1号", u"010-62751001"},
    {u"李娜", u"T002", u"女", u"教师", u"第一中学", u"北京市海淀区中关村大街8号", u"010-62751002"},
    {u"王芳", u"T003", u"女", u"教师", u"第二中学", u"北京市朝阳区建国路5号", u"010-65001003"},
    {u"刘洋", u"S001", u"男", u"学生", u"第一中学", u"北京市海淀区学院路3号", u"13800000001"},
    {u"陈静", u"S002", u"女", u"学生", u"第一中学", u"北京市西城区西单北大街7号", u"13800000002"},
    {u"杨帆", u"S003", u"男", u"学生", u"第二中学", u"北京市东城区王府井大街9号", u"13800000003"},
    {u"赵磊", u"S004", u"男", u"学生", u"第二中学", u"北京市丰台区丰台路11号", u"13800000004"},
    {u"黄丽", u"S005", u"女", u"学生", u"第二中学", u"北京市石景山区石景山路13号", u"13800000005"},
    {u"周强", u"L001", u"男", u"临时读者", u"", u"北京市通州区新华大街2号", u"13900000001"},
    {u"吴敏", u"L002", u"女", u"临时读者", u"", u"北京市昌平区府学路4号", u"13900000002"},
};

// A loan as lending makes it: refused at the quota; the loan row, the flag
// and the count written together.
void lend(Connection& conn, const QString& readerNo, const QString& bookNo, const QDate& today)
{
    Recordset reader(conn), category(conn), book(conn), loans(conn);
    reader.open(u"select * from 读者信息 where 读者编号 = ?"_qs, {readerNo});
    category.open(u"select * from 读者类别 where 种类名称 = ?"_qs, {reader.text(3)});
    if (reader.int16(8) >= category.int16(1)) return;
    book.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {bookNo});
    if (book.text(7) == u"是"_qs) return;
    loans.open(u"select * from 借阅信息 where 借阅编号 = -1"_qs);
    loans.addNew();
    loans.setValue(1, readerNo);
    loans.setValue(2, reader.text(0));
    loans.setValue(3, bookNo);
    loans.setValue(4, book.text(1));
    loans.setValue(5, today);
    loans.setValue(6, today.addDays(7 * category.int16(2)));
    loans.update();
    book.setValue(7, u"是"_qs);
    book.update();
    reader.setValue(8, reader.int16(8) + 1);
    reader.update();
}
} // namespace

void fillDemo(Connection& conn, const QDate& today)
{
    for (const char* t : {"图书类别", "书籍信息", "读者类别", "读者信息", "借阅信息"}) {
        if (conn.scalar(u"select count(*) from "_qs + QString::fromUtf8(t)).toLongLong() > 0)
            throw DbError(u"这个图书馆已有数据，演示数据只填入空的图书馆"_qs);
    }
    Transaction tx(conn);
    for (const auto& [name, no] : {std::pair{u"文学", u"01"}, {u"历史", u"02"}, {u"科学技术", u"03"}})
        conn.exec(u"insert into 图书类别 values (?, ?)"_qs, {QString::fromUtf16(name), QString::fromUtf16(no)});
    const QString registered = values::formatDate(today.addDays(-30));
    for (const Book& b : books) {
        books::add(conn, {QString::fromUtf16(b.no), QString::fromUtf16(b.title), QString::fromUtf16(b.category),
                          QString::fromUtf16(b.author), QString::fromUtf16(b.publisher),
                          QString::fromUtf16(b.published), registered, u"否"_qs});
    }
    conn.exec(u"insert into 读者类别 values ('教师', 5, 4, 36), ('学生', 3, 2, 12), ('临时读者', 0, 1, 1)"_qs);
    for (const Reader& r : readers) {
        conn.exec(u"insert into 读者信息 (读者姓名, 读者编号, 性别, 读者类别, 工作单位, 家庭住址, 电话号码, 登记日期) "
                  "values (?, ?, ?, ?, ?, ?, ?, ?)"_qs,
                  {QString::fromUtf16(r.name), QString::fromUtf16(r.no), QString::fromUtf16(r.sex),
                   QString::fromUtf16(r.category), QString::fromUtf16(r.unit), QString::fromUtf16(r.address),
                   QString::fromUtf16(r.phone), registered});
    }
    lend(conn, u"T001"_qs, u"WX001"_qs, today);
    lend(conn, u"T001"_qs, u"LS001"_qs, today);
    lend(conn, u"S001"_qs, u"WX011"_qs, today);
    lend(conn, u"S002"_qs, u"KJ008"_qs, today);
    lend(conn, u"S002"_qs, u"WX014"_qs, today);
    tx.commit();
}

} // namespace admin
