#pragma once
#include <QString>

// Builds a large library file for the benchmarks: every rule of the
// library kept (loans, on-loan flags and held counts in step, quotas
// respected), the same data on every run.
namespace benchdata {

struct Size {
    int books = 100000;
    int readers = 20000;
    int loans = 30000;
    int history = 0; // ended loans in 借阅历史, lent and returned over the years before
};

// Creates FILE (never overwrites one) with one account "admin", whose
// random password is returned. Throws DbError.
QString generate(const QString& file, const Size& size = {});

} // namespace benchdata
