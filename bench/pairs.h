#pragma once
// Named pairs: a path of the program beside its fair floor, the same work
// done as bare as it can be. Any bench/*_bench.cpp is compiled into
// lendra-bench (the build picks the files up by name); a file adds its
// pairs with a Registrar, and the ratio table and bench/run show them with
// no change anywhere else:
//
//   static benchpairs::Registrar counter("counter", [](benchpairs::Context& ctx) {
//       return std::vector<benchpairs::Pair>{{"counter_search", 1.2, pathFn, floorFn}};
//   });
//
// The maker runs once, after the application exists and the library is
// open, so it may prepare what its pairs share (and capture it). A body
// that cannot run here (no server, say) calls state.SkipWithError(); its
// row then says so.
#include <QString>
#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <vector>

class Connection;

namespace benchpairs {

struct Context {
    // The library every pair reads: a fresh copy of the generated file,
    // opened read-write as the program opens it (also Module1::db_conn).
    Connection& conn;
    QString library;
    // The generated file itself; copy it for a state of your own, never write it.
    QString source;
    // A directory of this run on the same disk as the library, and one on
    // tmpfs (empty when the machine has none); both removed at the end.
    QString scratch;
    QString tmpfs;
    // Where lendra-bench and its helper programs are.
    QString binDir;
    // Books in the library, for labels and sizes.
    qint64 books = 0;
};

using Body = std::function<void(benchmark::State&)>;

struct Pair {
    std::string name; // the row: letters, digits and '_'
    double goal;      // path / floor at most; 0 when the row only informs
    Body path;
    Body floor;
};

using Maker = std::function<std::vector<Pair>(Context&)>;

// Rows are shown by group name, then in the order a maker returns them.
struct Registrar {
    Registrar(std::string group, Maker make);
};

struct Registered {
    std::string group;
    Maker make;
};
std::vector<Registered>& registered();

// Runs the program at path with args to its end; true when it exited with 0.
// For pairs that time whole processes.
bool runProcess(const QString& path, const QStringList& args, const QString& dir = {});

} // namespace benchpairs
