#include "schema.h"
#include "datatext.h"

using namespace Qt::StringLiterals;

namespace schema {

using T = ColumnType;

namespace {
Step createTable(const QString& table) { return {Step::Kind::CreateTable, table, {}, {}, {}, {}}; }
Step createIndex(const QString& table, const QString& column) { return {Step::Kind::CreateIndex, table, column, {}, {}, {}}; }
Step createOrderedIndex(const QString& table, const QString& column)
{
    return {Step::Kind::CreateOrderedIndex, table, column, {}, {}, {}};
}
Step createPairIndex(const QString& table, const QString& first, const QString& second)
{
    return {Step::Kind::CreatePairIndex, table, first, {}, {}, second};
}
Step dropIndex(const QString& table, const QString& column) { return {Step::Kind::DropIndex, table, column, {}, {}, {}}; }
Step fillHere() { return {Step::Kind::Fill, {}, {}, {}, {}, {}}; }
Step dropTable(const QString& table) { return {Step::Kind::DropTable, table, {}, {}, {}, {}}; }
Step createTermIndex(const QString& index, const QString& books)
{
    return {Step::Kind::CreateTermIndex, index, {}, {}, {}, books};
}
Step serverTermIndex(const QString& index, const QString& books)
{
    return {Step::Kind::ServerTermIndex, index, {}, {}, {}, books};
}

Version version1()
{
    Version v{1, 0, {}, {}};
    v.tables = {
        {u"系统管理"_data, {{u"用户名"_data, T::Text, Key}, {u"密码"_data, T::Text}, {u"权限"_data, T::Text}}},
        {u"读者类别"_data,
         {{u"种类名称"_data, T::Text, Key,
           {.asked = 1, .blank = QT_TRANSLATE_NOOP("rowrules", "读者种类不能为空"),
            .duplicate = QT_TRANSLATE_NOOP("rowrules", "读者类别重复！")}},
          {u"借书数量"_data, T::Int16, NoFlag, {.asked = 2, .blank = QT_TRANSLATE_NOOP("rowrules", "借书数量不能为空")}},
          {u"借书期限"_data, T::Int16, NoFlag, {.asked = 3, .blank = QT_TRANSLATE_NOOP("rowrules", "借书期限不能为空")}},
          {u"有限期限"_data, T::Int16, NoFlag, {.asked = 4, .blank = QT_TRANSLATE_NOOP("rowrules", "有限期限不能为空")}}}},
        {u"读者信息"_data,
         {{u"读者姓名"_data, T::Text, NoFlag, {.asked = 2, .blank = QT_TRANSLATE_NOOP("rowrules", "读者姓名不能为空")}},
          {u"读者编号"_data, T::Text, Key,
           {.asked = 3, .blank = QT_TRANSLATE_NOOP("rowrules", "读者编号不能为空"),
            .duplicate = QT_TRANSLATE_NOOP("rowrules", "读者编号重复！")}},
          {u"性别"_data, T::Text, NoFlag,
           {.choices = {u"男"_data, u"女"_data, QString()},
            .notChoice = QT_TRANSLATE_NOOP("rowrules", "性别只能是“男”、“女”或空")}},
          {u"读者类别"_data, T::Text, NoFlag,
           {.asked = 1, .blank = QT_TRANSLATE_NOOP("rowrules", "请选择读者种类"), .listedIn = u"读者类别"_data}},
          {u"工作单位"_data, T::Text}, {u"家庭住址"_data, T::Text}, {u"电话号码"_data, T::Text}, {u"登记日期"_data, T::Date},
          {u"已借数量"_data, T::Int16, ZeroDefault}}},
        {u"图书类别"_data,
         {{u"类别名称"_data, T::Text, Key,
           {.asked = 1, .blank = QT_TRANSLATE_NOOP("rowrules", "图书种类不能为空"),
            .duplicate = QT_TRANSLATE_NOOP("rowrules", "图书类别重复！")}},
          {u"种类编号"_data, T::Text, NoFlag, {.asked = 2, .blank = QT_TRANSLATE_NOOP("rowrules", "种类编号不能为空")}}}},
        {u"书籍信息"_data,
         {{u"书籍编号"_data, T::Text, Key,
           {.asked = 2, .blank = QT_TRANSLATE_NOOP("rowrules", "图书编号不能为空"),
            .duplicate = QT_TRANSLATE_NOOP("rowrules", "图书编号重复！")}},
          {u"书名"_data, T::Text, NoFlag, {.asked = 3, .blank = QT_TRANSLATE_NOOP("rowrules", "书名不能为空")}},
          {u"类别"_data, T::Text, NoFlag,
           {.asked = 1, .blank = QT_TRANSLATE_NOOP("rowrules", "请选择图书种类"), .listedIn = u"图书类别"_data}},
          {u"作者"_data, T::Text}, {u"出版社"_data, T::Text}, {u"出版日期"_data, T::Date}, {u"登记日期"_data, T::Date},
          {u"是否被借出"_data, T::Text, NoFlag,
           {.choices = {u"是"_data, u"否"_data}, .notChoice = QT_TRANSLATE_NOOP("rowrules", "是否被借出只能是“是”或“否”"),
            .absent = u"否"_data}}}},
        {u"借阅信息"_data,
         {{u"借阅编号"_data, T::AutoNumber}, {u"读者编号"_data, T::Text}, {u"读者姓名"_data, T::Text},
          {u"书籍编号"_data, T::Text}, {u"书名"_data, T::Text}, {u"借书日期"_data, T::Date}, {u"应还日期"_data, T::Date}}},
    };
    for (const Table& t : v.tables) v.steps.push_back(createTable(t.name));
    // Every column that a search or lookup compares and that is no key already.
    v.steps.insert(v.steps.end(), {
        createIndex(u"读者信息"_data, u"读者姓名"_data), createIndex(u"读者信息"_data, u"读者类别"_data),
        createIndex(u"书籍信息"_data, u"书名"_data),     createIndex(u"书籍信息"_data, u"类别"_data),
        createIndex(u"书籍信息"_data, u"作者"_data),     createIndex(u"书籍信息"_data, u"出版社"_data),
        createIndex(u"书籍信息"_data, u"是否被借出"_data), createIndex(u"借阅信息"_data, u"读者姓名"_data),
        createIndex(u"借阅信息"_data, u"书籍编号"_data), createIndex(u"借阅信息"_data, u"读者编号"_data),
    });
    return v;
}

// Beside the six tables, which stay as they are: the history of ended
// loans, the lending account and renewals of open loans, the renewals
// themselves, and the library's settings.
Version version2()
{
    Version v{2, 1, {}, {}};
    v.tables = {
        {u"借阅历史"_data,
         {{u"借阅编号"_data, T::Integer, Key}, {u"读者编号"_data, T::Text}, {u"读者姓名"_data, T::Text},
          {u"书籍编号"_data, T::Text}, {u"书名"_data, T::Text}, {u"借书日期"_data, T::Date}, {u"应还日期"_data, T::Date},
          {u"归还日期"_data, T::Date}, {u"续借次数"_data, T::Int16, ZeroDefault}, {u"借出经办"_data, T::Text},
          {u"归还经办"_data, T::Text}}},
        // One row per open loan that was lent or renewed since version 2.
        {u"在借信息"_data,
         {{u"借阅编号"_data, T::Integer, Key}, {u"借出经办"_data, T::Text}, {u"续借次数"_data, T::Int16, ZeroDefault}}},
        {u"续借记录"_data,
         {{u"借阅编号"_data, T::Integer}, {u"续借日期"_data, T::Date}, {u"原应还日期"_data, T::Date},
          {u"新应还日期"_data, T::Date}, {u"经办"_data, T::Text}}},
        {u"系统设置"_data, {{u"名称"_data, T::Text, Key}, {u"值"_data, T::Text}}},
    };
    for (const Table& t : v.tables) v.steps.push_back(createTable(t.name));
    v.steps.insert(v.steps.end(), {
        createIndex(u"借阅历史"_data, u"读者编号"_data), createIndex(u"借阅历史"_data, u"书籍编号"_data),
        createOrderedIndex(u"借阅历史"_data, u"借书日期"_data), createOrderedIndex(u"借阅历史"_data, u"归还日期"_data),
        createIndex(u"续借记录"_data, u"借阅编号"_data),
    });
    return v;
}
// A book's details beyond its row in 书籍信息: ISBN (13 digits or empty),
// call number, price as printed, pages (0: not known), a note. One row per
// book number; our code deletes it with its book on both engines. The
// ISBN column is named in lower case, as PostgreSQL folds an unquoted name.
Version version3()
{
    Version v{3, 2, {}, {}};
    v.tables = {
        {u"图书详情"_data,
         {{u"书籍编号"_data, T::Text, Key}, {u"isbn"_s, T::Text}, {u"索书号"_data, T::Text}, {u"价格"_data, T::Text},
          {u"页数"_data, T::Int16, ZeroDefault}, {u"备注"_data, T::Text}}},
    };
    v.steps = {createTable(u"图书详情"_data), createIndex(u"图书详情"_data, u"isbn"_s)};
    return v;
}

// Withdrawn books and the stocktakes: what is really on the shelf. A
// stocktake with an empty 结束时间 is the open one; 范围 holds its book
// categories, one a line (empty: the whole collection).
Version version4()
{
    Version v{4, 3, {}, {}};
    v.tables = {
        {u"图书注销"_data,
         {{u"书籍编号"_data, T::Text, Key}, {u"注销原因"_data, T::Text}, {u"注销日期"_data, T::Date}, {u"经办"_data, T::Text},
          {u"备注"_data, T::Text}}},
        {u"盘点"_data,
         {{u"盘点编号"_data, T::Integer, Key}, {u"开始时间"_data, T::Text}, {u"结束时间"_data, T::Text}, {u"范围"_data, T::Text},
          {u"经办"_data, T::Text}}},
        {u"盘点记录"_data,
         {{u"盘点编号"_data, T::Integer}, {u"书籍编号"_data, T::Text}, {u"扫描时间"_data, T::Text}, {u"经办"_data, T::Text}}},
    };
    for (const Table& t : v.tables) v.steps.push_back(createTable(t.name));
    v.steps.insert(v.steps.end(), {
        createIndex(u"盘点"_data, u"结束时间"_data), createIndex(u"盘点记录"_data, u"盘点编号"_data),
        createIndex(u"盘点记录"_data, u"书籍编号"_data),
    });
    return v;
}

// The search terms of the books: every character and every pair of
// neighbouring characters of 书名, 作者 and 书籍编号, Latin letters in lower
// case, once per book. A contains-search looks its terms up here and reads
// only the books that have them all. Our code fills it and keeps the rows
// in step in the transaction of every write of those columns (searchterms.h); the
// flag's index goes, since no lookup of a two-valued column uses it and
// every loan and return had to change it.
Version version5()
{
    Version v{5, 4, {}, {}};
    v.tables = {{u"图书检索词"_data, {{u"词"_data, T::Text}, {u"书籍编号"_data, T::Text}}}};
    v.steps = {createTable(u"图书检索词"_data), createPairIndex(u"图书检索词"_data, u"词"_data, u"书籍编号"_data),
               dropIndex(u"书籍信息"_data, u"是否被借出"_data)};
    // Filled no more: the version after it replaces the table.
    return v;
}

// Titles over copies: a row of 书籍信息 is one copy, and every copy belongs
// to one title (书目) through 书目复本. What describes the title (ISBN,
// 索书号, pages) moves there from 图书详情; what differs per copy (price,
// note) goes to 复本详情, and 图书详情 goes. 归并键 is the grouping rule's
// key of the title (titles.h), kept by our code so that a new copy finds
// its title by one lookup. 保留 1: the title stays without copies because
// the loan history (or a hold) names it.
Version version6()
{
    Version v{6, 5, {}, {}};
    v.tables = {
        {u"书目"_data,
         {{u"书目编号"_data, T::AutoNumber}, {u"书名"_data, T::Text}, {u"作者"_data, T::Text}, {u"出版社"_data, T::Text},
          {u"出版年"_data, T::Text}, {u"isbn"_s, T::Text}, {u"索书号"_data, T::Text}, {u"分类号"_data, T::Text},
          {u"页数"_data, T::Int16, ZeroDefault}, {u"备注"_data, T::Text}, {u"归并键"_data, T::Text},
          {u"保留"_data, T::Int16, ZeroDefault}}},
        {u"书目复本"_data, {{u"书籍编号"_data, T::Text, Key}, {u"书目编号"_data, T::Integer}}},
        {u"复本详情"_data, {{u"书籍编号"_data, T::Text, Key}, {u"价格"_data, T::Text}, {u"备注"_data, T::Text}}},
    };
    for (const Table& t : v.tables) v.steps.push_back(createTable(t.name));
    v.steps.insert(v.steps.end(), {
        createIndex(u"书目"_data, u"isbn"_s), createIndex(u"书目"_data, u"归并键"_data),
        createIndex(u"书目复本"_data, u"书目编号"_data), fillHere(), dropTable(u"图书详情"_data),
    });
    return v;
}

// The search terms move into each engine's own inverted index (postings
// instead of a row per term and book: the table was four fifths of a
// library file): FTS5 on the file, GIN on a server (searchterms.h).
Version termIndexVersion(int number)
{
    Version v{number, number - 1, {}, {}};
    v.steps = {dropTable(u"图书检索词"_data), createTermIndex(u"图书检索"_data, u"书籍信息"_data)};
    return v;
}
// Holds: a reader waits for a title (书目) whose copies are out; a copy
// that comes back is kept (书籍编号, 保留至) for the first in the title's
// queue, by 预约日期 ("YYYY-MM-DD HH:MM:SS", then 预约编号). 保留至 is empty
// until a copy is kept. Written only by holds.h.
Version version8()
{
    Version v{8, 7, {}, {}};
    v.tables = {
        {u"预约"_data,
         {{u"预约编号"_data, T::AutoNumber}, {u"书目编号"_data, T::Integer}, {u"读者编号"_data, T::Text},
          {u"预约日期"_data, T::Text}, {u"状态"_data, T::Text}, {u"书籍编号"_data, T::Text}, {u"保留至"_data, T::Text},
          {u"经办"_data, T::Text}}},
    };
    v.steps = {createTable(u"预约"_data), createPairIndex(u"预约"_data, u"书目编号"_data, u"状态"_data),
               createIndex(u"预约"_data, u"读者编号"_data), createIndex(u"预约"_data, u"书籍编号"_data),
               createIndex(u"预约"_data, u"状态"_data)};
    return v;
}

// Readers' PINs for the readers' catalogue, one row per reader who has
// one: the PIN only as its Argon2id string (readerpins.h).
Version readerPinVersion(int number)
{
    Version v{number, number - 1, {}, {}};
    v.tables = {{u"读者密码"_data, {{u"读者编号"_data, T::Text, Key}, {u"密码"_data, T::Text}}}};
    v.steps = {createTable(u"读者密码"_data)};
    return v;
}

// The server's index also holds every three neighbouring characters: it
// keeps no positions, and a text like 99999 or b0500 narrowed by its pairs
// alone left tens of thousands of books to read (a book number holds 99 in
// one book of sixteen). The file's index has positions and stays.
Version serverTriplesVersion(int number)
{
    Version v{number, number - 1, {}, {}};
    v.steps = {serverTermIndex(u"图书检索"_data, u"书籍信息"_data)};
    return v;
}
} // namespace

QString indexName(const Step& step)
{
    if (step.kind == Step::Kind::CreatePairIndex) return u"%1_%2_%3"_s.arg(step.table, step.column, step.second);
    return u"%1_%2"_s.arg(step.table, step.column);
}

const std::vector<Version>& versions()
{
    static const std::vector<Version> all = {version1(), version2(), version3(), version4(),
                                             version5(), version6(), termIndexVersion(7), version8(),
                                             readerPinVersion(9), serverTriplesVersion(10)};
    return all;
}

const Version& current() { return versions().back(); }

const Version* version(int number)
{
    for (const Version& v : versions())
        if (v.number == number) return &v;
    return nullptr;
}

const Version* byUserVersion(int userVersion)
{
    for (const Version& v : versions())
        if (v.userVersion == userVersion) return &v;
    return nullptr;
}

std::vector<const Table*> tablesOf(int versionNumber)
{
    std::vector<const Table*> out;
    for (const Version& v : versions()) {
        if (v.number > versionNumber) break;
        for (const Table& t : v.tables) out.push_back(&t);
        for (const Step& s : v.steps)
            if (s.kind == Step::Kind::DropTable) std::erase_if(out, [&s](const Table* t) { return t->name == s.table; });
    }
    return out;
}

const Table* definition(const QString& tableName)
{
    for (const Version& v : versions())
        for (const Table& t : v.tables)
            if (t.name == tableName) return &t;
    return nullptr;
}

const std::vector<Table>& tables()
{
    static const std::vector<Table> all = [] {
        std::vector<Table> out;
        for (const Table* t : tablesOf(current().number)) out.push_back(*t);
        return out;
    }();
    return all;
}

const Table* find(const QString& tableName)
{
    for (const Table& t : tables())
        if (t.name == tableName) return &t;
    return nullptr;
}

const Column* autoNumber(const Table& table)
{
    for (const Column& c : table.columns)
        if (c.type == T::AutoNumber) return &c;
    return nullptr;
}

QString identityColumn(const QString& tableName)
{
    const Table* t = find(tableName);
    if (const Column* id = t ? autoNumber(*t) : nullptr) return id->name;
    return u"rowid"_s;
}

QString columnList(const Table& table)
{
    QStringList names;
    for (const Column& c : table.columns) names << c.name;
    return names.join(u", "_s);
}

} // namespace schema
