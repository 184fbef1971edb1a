/*
 * Computes each field from the reader's index or a constant, with no randomness or clock, so
 * repeated runs print identical texts. The day count is fixed too: 57 is the distance from the due
 * date to 2026-12-25, so a different print date needs a new number.
 */
#pragma once
// Overdue notices as a school's library has them: 1 to 3 late books per
// reader, Chinese names, titles and classes, numbers as the generator makes.
#include "overdue.h"

#include <vector>

namespace benchnotices {

inline std::vector<overdue::Notice> make(int readers)
{
    static const char16_t* surnames[] = {u"王", u"李", u"张", u"刘", u"陈", u"杨", u"黄", u"赵", u"吴", u"周"};
    static const char16_t* given[] = {u"小明", u"丽华", u"建国", u"思远", u"雨涵", u"子轩", u"欣怡", u"浩然"};
    static const char16_t* words[] = {u"春天", u"海洋", u"星空", u"故乡", u"少年", u"科学", u"历史", u"数学"};
    std::vector<overdue::Notice> out;
    out.reserve(size_t(readers));
    for (int i = 0; i < readers; ++i) {
        overdue::Notice n;
        n.readerNo = u"R%1"_qs.arg(i + 1, 6, 10, QChar(u'0'));
        // The given name moves on every ten readers, so full names repeat after 80; the reader
        // number stays unique.
        n.readerName = QString::fromUtf16(surnames[i % 10]) + QString::fromUtf16(given[(i / 10) % 8]);
        n.phone = u"1%1"_qs.arg(3000000000LL + i * 7919LL, 10, 10, QChar(u'0'));
        n.unit = u"初%1年级%2班"_qs.arg(1 + i % 3).arg(1 + (i / 3) % 12);
        for (int b = 0; b <= i % 3; ++b) {
            overdue::Loan l;
            l.readerNo = n.readerNo;
            l.readerName = n.readerName;
            l.phone = n.phone;
            l.unit = n.unit;
            // Three numbers are reserved per reader, so none repeats: index 1 gets B000004 and
            // B000005, index 2 starts at B000007.
            l.bookNo = u"B%1"_qs.arg(i * 3 + b + 1, 6, 10, QChar(u'0'));
            l.title = u"%1的%2：第%3卷"_qs.arg(QString::fromUtf16(words[(i + b) % 8]), QString::fromUtf16(words[(i / 8 + b) % 8]))
                          .arg(1 + b);
            l.lent = u"2026-10-01"_qs;
            l.due = u"2026-10-29"_qs;
            l.daysLate = 57;
            n.loans.push_back(l);
        }
        out.push_back(std::move(n));
    }
    return out;
}

} // namespace benchnotices
