#pragma once
#include "statistics.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>
#include "datatext.h"

class Connection;

// The collection as the shelves hold it and as an education bureau counts
// it: a shelf list in call-number order, and the yearly report by the
// 中图法 classes in 种 (titles), 册 (copies) and 金额.
namespace collection {

struct ShelfRow {
    QString bookNo, callNumber, title, category;
    QString state; // 在架, 借出 or 已注销
};
struct ShelfFilter {
    QString category;   // empty: every category
    QString from, to;   // call numbers bounding the list (shelf order, both included); empty: open
};
// Every copy in shelf order (call numbers as the shelves order them, the
// book number after that; copies without one last). One snapshot.
std::vector<ShelfRow> shelfList(Connection& db, const ShelfFilter& filter);
QStringList shelfColumns();
QByteArray shelfCsv(const std::vector<ShelfRow>& rows);

struct ClassRow {
    QString code, name; // "I", "文学"; "TP", …; "未分类"
    qint64 titles = 0, copies = 0, cents = 0, unpriced = 0;
};
struct YearRow {
    int year = 0; // of 登记日期; 0 when it has none
    qint64 titles = 0, copies = 0, cents = 0;
};
struct CopiesRow {
    qint64 title = 0;
    QString name, callNumber;
    qint64 copies = 0;
};
struct WeedRow {
    QString bookNo, callNumber, title, published, lastLent; // lastLent empty: never lent
};
// What the two lists beyond the counts look at.
struct BureauOptions {
    QStringList pupilCategories;
    int copiesOver = 3;      // 复本: titles with more copies than this
    int unlentYears = 5;     // 剔旧候选: not lent in this many years…
    int publishedBefore = 0; // …and published before this year (0: ten years before today's)
};
struct Bureau {
    QString library; // 图书馆名称
    QDate date;
    std::vector<ClassRow> classes; // every top-level class with copies (T followed by its second level), then 未分类
    std::vector<YearRow> years;     // oldest first
    qint64 titles = 0, copies = 0, cents = 0;
    QStringList pupilCategories;
    qint64 pupils = 0; // readers of those categories
    // 生均藏书: copies per pupil, two decimals; empty without pupils.
    QString perPupil() const;
    BureauOptions options;
    std::vector<CopiesRow> manyCopies; // by copies, most first
    std::vector<WeedRow> weeding;      // in shelf order; withdrawn copies left out
};
// One snapshot. The class of a copy is its title's 分类号, else the class of
// its title's 索书号; a title with neither is 未分类. A 种 of a class is a
// title with a copy in it; 金额 the sum of the prices that read as one.
Bureau bureau(Connection& db, const BureauOptions& options, const QDate& today);

// The five tables as the report, the CSV files, the workbook, the screen
// and the paper show them: 中图法分类, 年度新增, 生均藏书, 复本, 剔旧候选.
std::vector<statistics::Table> tables(const Bureau& b);

// The reader categories counted as pupils for 生均藏书, as chosen last (a
// row of 系统设置, kPupilCategories, the names joined by "、").
inline const QString kPupilCategories = u"统计：学生的读者类别"_data;
QStringList pupilCategories(Connection& db);
void setPupilCategories(Connection& db, const QStringList& categories);

// The tables as CSV files in `folder` (made when missing): 中图法分类.csv,
// 年度新增.csv, 生均藏书.csv, 复本.csv, 剔旧候选.csv. An existing file refuses all unless `force`.
QStringList writeCsvFolder(const Bureau& b, const QString& folder, bool force);
// The same tables as one workbook, a sheet each, as a bureau's form.
void writeWorkbook(const Bureau& b, const QString& file, bool force);

} // namespace collection

namespace collection {
// The call number a new title of class `classNumber` gets: the class, "/"
// and the next free 种次号 among the titles' call numbers (callno::nextSeq).
QString nextCallNumber(Connection& db, const QString& classNumber);
// The same number, taken: inside the caller's transaction, which must be
// open and must write the title with it before it commits. Until then any
// other desk that takes a number waits, so two titles saved at once never
// get one number.
QString takeCallNumber(Connection& db, const QString& classNumber);
// Whether a 索书号 is a 分类号 alone ("I247.5"), whose 种次号 a new title's
// save takes.
bool wantsSeq(const QString& callNumber);
} // namespace collection
