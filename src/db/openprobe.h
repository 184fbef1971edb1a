#pragma once
#include <QString>

// A look the program's check at open takes at the rows once every page is
// sound: two statements read side by side, each once, in the same order
// (a merge, no lookup per row), so that it costs little at any size.
struct OpenProbe {
    enum class Kind {
        Equal,  // both give the same rows
        Within, // every row of `rows` (one integer, ascending) is among those of `against`
    };
    Kind kind;
    QString rows, against;
};
