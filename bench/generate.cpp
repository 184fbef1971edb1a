#include "generate.h"
#include "admin.h"
#include "connection.h"
#include "searchterms.h"
#include "titles.h"
#include "sqlite_engine.h"
#include "values.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <random>
#include <sodium.h>
#include <sqlite3.h>

namespace benchdata {
namespace {

// One prepared insert, re-bound for every row.
class Insert {
public:
    Insert(Connection& conn, const char* sql) : conn_(conn)
    {
        const int rc = sqlite3_prepare_v2(sqliteHandle(conn), sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(sqliteHandle(conn))), rc);
    }
    ~Insert() { sqlite3_finalize(st_); }
    void row(const QVariantList& values)
    {
        sqlite3_reset(st_);
        bindValues(st_, values);
        const int rc = sqlite3_step(st_);
        if (rc != SQLITE_DONE) throw DbError(QString::fromUtf8(sqlite3_errmsg(sqliteHandle(conn_))), rc);
    }

private:
    Connection& conn_;
    sqlite3_stmt* st_ = nullptr;
};

const QStringList bookCategories = {
    u"马克思主义"_qs, u"哲学宗教"_qs, u"社会科学总论"_qs, u"政治法律"_qs, u"军事"_qs, u"经济"_qs,
    u"文化教育"_qs, u"语言文字"_qs, u"文学"_qs, u"艺术"_qs, u"历史地理"_qs, u"自然科学总论"_qs,
    u"数理科学和化学"_qs, u"天文学地球科学"_qs, u"生物科学"_qs, u"医药卫生"_qs, u"农业科学"_qs,
    u"工业技术"_qs, u"交通运输"_qs, u"航空航天"_qs, u"环境科学"_qs, u"综合性图书"_qs,
};

struct ReaderCategory {
    const char16_t* name;
    int quota, weeks, validity, share; // share: readers per 100
};
const ReaderCategory readerCategories[] = {
    {u"教师", 5, 4, 36, 20},
    {u"学生", 3, 2, 12, 70},
    {u"临时读者", 1, 1, 1, 10},
};

const char16_t surnames[] = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤";
const char16_t given[] = u"伟芳娜秀敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂英华玉萍红建文辉力志国春";
const char16_t words[] = u"山水风云春秋日月星海江河天地花草书画诗文人心光影梦歌城路家国古今新旧红白青黄";
const QStringList titleForms = {u"%1%2"_qs, u"%1%2的故事"_qs, u"%1%2研究"_qs, u"论%1%2"_qs, u"%1%2与%3"_qs,
                                u"%1%2概论"_qs, u"%1%2史"_qs, u"%1与%2"_qs, u"%1%2（第%4版）"_qs};
const QStringList publisherCities = {u"人民"_qs, u"北京"_qs, u"上海"_qs, u"中华"_qs, u"商务"_qs, u"科学"_qs,
                                     u"清华大学"_qs, u"北京大学"_qs, u"复旦大学"_qs, u"浙江"_qs, u"江苏"_qs,
                                     u"广东"_qs, u"四川"_qs, u"湖南"_qs, u"高等教育"_qs, u"机械工业"_qs};
const QStringList publisherKinds = {u"出版社"_qs, u"文艺出版社"_qs, u"教育出版社"_qs, u"人民出版社"_qs};

class Rng {
public:
    explicit Rng(unsigned seed) : g_(seed) {}
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(g_)); }
    QChar pick(const char16_t* s, int n) { return QChar(s[below(n)]); }
    QDate day(const QDate& from, const QDate& to) { return from.addDays(below(int(from.daysTo(to)) + 1)); }
    std::mt19937& engine() { return g_; }

private:
    std::mt19937 g_;
};

template <size_t N> constexpr int len(const char16_t (&)[N]) { return int(N - 1); }

QString personName(Rng& r)
{
    QString n = r.pick(surnames, len(surnames));
    n += r.pick(given, len(given));
    if (r.below(2)) n += r.pick(given, len(given));
    return n;
}

QString randomPassword()
{
    unsigned char raw[12];
    randombytes_buf(raw, sizeof raw);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toBase64());
}
} // namespace

QString generate(const QString& file, const Size& size)
{
    if (sodium_init() < 0) throw DbError(u"libsodium 初始化失败"_qs);
    const QString password = randomPassword();
    admin::createLibrary(file, u"admin"_qs, password);

    Connection conn;
    conn.open(u"data source="_qs + file);
    // The program's small page cache would make every random insert into
    // the title, author and publisher indexes a read and a write of the
    // file: at 1,000,000 books that is most of the time. The generator's
    // own connection holds the indexes in memory instead (at most 1 GiB).
    if (sqlite3_exec(sqliteHandle(conn), "PRAGMA cache_size = -1048576", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(sqliteHandle(conn))));
    // The bulk load is one transaction; the file is fresh, so a failure
    // leaves nothing worth keeping either way.
    Transaction tx(conn);
    // Built after the rows, as one sort each, the indexes cost a fraction
    // of a random insert per row; the same statements made them.
    QStringList indexes;
    {
        sqlite3* db = sqliteHandle(conn);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select name, sql from sqlite_schema where type = 'index' and sql is not null "
                                   "and tbl_name in ('书籍信息', '读者信息', '借阅信息', '图书检索词')",
                               -1, &st, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
        QStringList names;
        while (sqlite3_step(st) == SQLITE_ROW) {
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            indexes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
        for (const QString& name : names) conn.exec(u"drop index \""_qs + name + u'"');
    }
    Rng r(20240601);
    const QDate today(2024, 6, 1);

    Insert bookCategory(conn, "insert into 图书类别 values (?, ?)");
    for (int i = 0; i < bookCategories.size(); ++i)
        bookCategory.row({bookCategories[i], u"%1"_qs.arg(i + 1, 2, 10, QChar(u'0'))});

    Insert readerCategory(conn, "insert into 读者类别 values (?, ?, ?, ?)");
    for (const ReaderCategory& c : readerCategories)
        readerCategory.row({QString::fromUtf16(c.name), c.quota, c.weeks, c.validity});

    // Readers first, in memory, so that loans can be dealt within quotas.
    struct ReaderRow {
        QString name, no, category;
        int quota, weeks, held = 0;
    };
    std::vector<ReaderRow> readers;
    readers.reserve(size_t(size.readers));
    for (int i = 0; i < size.readers; ++i) {
        const int roll = r.below(100);
        const ReaderCategory* c = &readerCategories[0];
        for (int acc = 0; const ReaderCategory& k : readerCategories) {
            acc += k.share;
            if (roll < acc) { c = &k; break; }
        }
        readers.push_back({personName(r), u"R%1"_qs.arg(i + 1, 6, 10, QChar(u'0')), QString::fromUtf16(c->name),
                           c->quota, c->weeks});
    }

    // Authors and publishers repeat, as in a real catalogue.
    QStringList authors, publishers;
    for (int i = 0; i < 3000; ++i) authors << personName(r);
    for (const QString& city : publisherCities)
        for (const QString& kind : publisherKinds) publishers << city + kind;

    struct BookRow {
        QString no, title;
    };
    std::vector<BookRow> books;
    books.reserve(size_t(size.books));
    {
        Insert book(conn, "insert into 书籍信息 values (?, ?, ?, ?, ?, ?, ?, '否')");
        for (int i = 0; i < size.books; ++i) {
            QString w1 = QString(r.pick(words, len(words))) + r.pick(words, len(words));
            QString w2 = QString(r.pick(words, len(words))) + r.pick(words, len(words));
            // Not every form uses every part, so the parts are put in by hand.
            QString title = titleForms[r.below(int(titleForms.size()))];
            title.replace(u"%1"_qs, w1).replace(u"%2"_qs, w2);
            title.replace(u"%3"_qs, QString(r.pick(words, len(words)))).replace(u"%4"_qs, QString::number(1 + r.below(5)));
            const QString no = u"B%1"_qs.arg(i + 1, 6, 10, QChar(u'0'));
            book.row({no, title, bookCategories[r.below(int(bookCategories.size()))],
                      authors[r.below(int(authors.size()))], publishers[r.below(int(publishers.size()))],
                      values::formatDate(r.day(QDate(1950, 1, 1), QDate(2023, 12, 31))),
                      values::formatDate(r.day(QDate(2000, 1, 1), today))});
            books.push_back({no, title});
        }
    }

    // Every free place under a quota is one slot; loans take distinct books
    // and random places, so no reader goes over the category's quota.
    std::vector<int> places;
    for (int i = 0; i < int(readers.size()); ++i)
        for (int k = 0; k < readers[size_t(i)].quota; ++k) places.push_back(i);
    if (size.loans > int(places.size()) || size.loans > size.books)
        throw DbError(u"借阅数量超出读者的借书数额或图书数量"_qs);
    std::shuffle(places.begin(), places.end(), r.engine());
    std::vector<int> lent(size_t(size.books));
    for (int i = 0; i < size.books; ++i) lent[size_t(i)] = i;
    std::shuffle(lent.begin(), lent.end(), r.engine());
    {
        Insert loan(conn, "insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
                          "values (?, ?, ?, ?, ?, ?)");
        Insert flag(conn, "update 书籍信息 set 是否被借出 = '是' where 书籍编号 = ?");
        for (int i = 0; i < size.loans; ++i) {
            ReaderRow& reader = readers[size_t(places[size_t(i)])];
            const BookRow& book = books[size_t(lent[size_t(i)])];
            const QDate on = r.day(today.addDays(-60), today);
            loan.row({reader.no, reader.name, book.no, book.title, values::formatDate(on),
                      values::formatDate(on.addDays(7 * reader.weeks))});
            flag.row({book.no});
            ++reader.held;
        }
    }

    if (size.history > 0) {
        // Numbered after the open loans, and the numbering moved past them,
        // as a library that has lent for years would have it.
        Insert ended(conn, "insert into 借阅历史 values (?, ?, ?, ?, ?, ?, ?, ?, ?, '', 'admin')");
        const qint64 first = size.loans + 1;
        for (int i = 0; i < size.history; ++i) {
            const ReaderRow& reader = readers[size_t(r.below(int(readers.size())))];
            const BookRow& book = books[size_t(r.below(int(books.size())))];
            const QDate on = r.day(today.addDays(-3650), today.addDays(-61));
            const int renewals = r.below(4) == 0 ? 1 + r.below(2) : 0;
            ended.row({first + i, reader.no, reader.name, book.no, book.title, values::formatDate(on),
                       values::formatDate(on.addDays(7 * reader.weeks * (1 + renewals))),
                       values::formatDate(on.addDays(1 + r.below(7 * reader.weeks))), renewals});
        }
        conn.exec(u"update sqlite_sequence set seq = ? where name = '借阅信息'"_qs, {first + size.history - 1});
    }

    {
        Insert reader(conn, "insert into 读者信息 values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const ReaderRow& x : readers) {
            reader.row({x.name, x.no, r.below(2) ? u"男"_qs : u"女"_qs, x.category,
                        publisherCities[r.below(int(publisherCities.size()))] + u"第%1中学"_qs.arg(1 + r.below(30)),
                        u"%1市%2路%3号"_qs.arg(publisherCities[r.below(int(publisherCities.size()))],
                                               QString(r.pick(words, len(words))) + r.pick(words, len(words)))
                            .arg(1 + r.below(300)),
                        u"1%1"_qs.arg(3000000000LL + r.below(999999999), 10, 10, QChar(u'0')),
                        values::formatDate(r.day(QDate(2010, 1, 1), today)), x.held});
        }
    }
    // Every book its title, by the rule a new book follows.
    if (titles::available(conn)) titles::repair(conn);
    searchterms::rebuild(conn);
    for (const QString& sql : indexes) conn.exec(sql);
    tx.commit();
    // The planner's statistics made explicitly, as a library in use gains
    // them when the program closes it: every run then starts from the same
    // plans, not from whatever an earlier run left behind.
    conn.exec(u"ANALYZE"_qs);
    conn.close();
    return password;
}

} // namespace benchdata
