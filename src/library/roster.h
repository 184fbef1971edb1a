#pragma once
#include "datatext.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

class Connection;

// The school year's pupil list (花名册) against the readers: who is new,
// who changed class, who left. A roster comes from the school's own
// export (CSV in UTF-8 or GB18030, or an .xlsx workbook) and is untrusted:
// every line is checked before anything is compared or written.
namespace roster {

struct Pupil {
    int line = 0; // its line in the file (the header is line 1)
    QString no, name, klass, sex;
};

struct Sheet {
    std::vector<Pupil> pupils;
    bool hasSex = false;   // the file has a 性别 column
    QStringList problems;  // "第 N 行：…", every bad line; empty when the roster may be used
};

// Reads a roster file; never throws for a bad line (each is named in
// problems), throws DbError when the file itself cannot be read.
Sheet readFile(const QString& path);
// The same from a file's bytes (CSV or .xlsx, told apart by content).
Sheet read(const QByteArray& bytes);

struct Reader {
    QString no, name, klass, category;
    int loans = 0; // books out now
};

struct Plan {
    std::vector<Pupil> newReaders;                    // 新读者
    std::vector<std::pair<Pupil, QString>> moved;     // 换班: the pupil and the class they had
    std::vector<Pupil> unchanged;                     // 不变
    std::vector<Reader> leavers;                      // 离校
    std::vector<Reader> leaversWithLoans;             // 离校且有未还的书 (also among leavers)
    std::vector<std::pair<Pupil, QString>> conflicts; // 冲突: the pupil and the category they are a reader of
    // The six lines of a dry run: the word, a space and the count.
    QStringList summary() const;
};

struct Options {
    QStringList categories;             // the readers the roster stands for; the first gets the new readers
    QString leaversCategory = u"离校"_data;
};

// Refuses options that cannot be applied (no category, an unknown one, the
// leavers' category among them): DbError with the reason.
void checkOptions(Connection& db, const Options& options);

// Compares the roster with the readers (one snapshot; writes nothing).
Plan plan(Connection& db, const Sheet& sheet, const Options& options);

// In one transaction: the plan made anew inside it, the new readers added
// (category the first of options.categories, 登记日期 `today`), classes
// changed, every leaver moved to the leavers' category (made with 借书数量
// 0 when missing), nobody deleted. Returns the plan it applied.
Plan apply(Connection& db, const Sheet& sheet, const Options& options, const QDate& today);

struct ClearanceRow {
    QString readerNo, readerName, klass, bookNo, title, due;
};
// The books the leavers of a plan still have out, by class, reader and due date.
std::vector<ClearanceRow> clearance(Connection& db, const Plan& plan);
// The clearance list as CSV (UTF-8 with its mark, every text guarded).
QByteArray clearanceCsv(const std::vector<ClearanceRow>& rows);

} // namespace roster
