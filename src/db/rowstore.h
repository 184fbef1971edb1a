#pragma once
#include "engine.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

// The rows of a result set held in memory, packed: each row is one run of bytes in a chunk,
// its rowid first, then its cells one after another as the engine gave
// them (a header with kind and length, then the UTF-8 text or the
// 8-byte number; a text of the form DDDD-DD-DD, as every date, in 3
// bytes), all as varints where they are numbers. A cell becomes
// a QVariant only when it is read, so opening 100,000 rows costs no
// allocation per cell. A row is found by a 4-byte address: the chunks
// are laid out in 1 MiB slots (a larger row gets a chunk of several),
// so an address is a slot and an offset. Rewritten rows are packed
// anew; the old bytes stay until clear(). Chunks are taken from and
// given back to a pool of the process, so a result set opened after
// another reuses pages that are already mapped.
//
// When asked, a column whose texts repeat (a category, a publisher, 是/否) keeps its
// first 255 different texts once, in a small table of its own; a cell
// holding one of them is its header alone. A column of texts that do not
// repeat fills its table within its first rows and is looked up no more.
class RowStore {
public:
    static constexpr int maxColumns = 32;
    RowStore() = default;
    ~RowStore() { clear(); }
    RowStore(RowStore&& other) noexcept;
    RowStore& operator=(RowStore&& other) noexcept;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    int count() const { return int(start_.size()); }
    // Whether store() keeps the repeated texts of a column once (see
    // above): less memory for a result that is held, a lookup per cell.
    void shareTexts(bool on) { share_ = on; }
    // Packs `cols` cells with the rowid as row `row`, or as a new last row
    // when row == count(). Throws DbError for more than 32 cells.
    void store(int row, qint64 rowid, const Cell* cells, int cols);
    // A row being added: rowid 0, every cell NULL.
    void appendNull(int cols);
    qint64 rowid(int row) const;
    QVariant cell(int row, int ordinal) const;
    void erase(int row) { start_.erase(start_.begin() + row); }
    void popBack() { start_.pop_back(); }
    void clear();
    struct Mark {
        std::vector<quint32> start;
        size_t chunks = 0, slotCount = 0, used = 0;
    };
    Mark mark() const { return {start_, chunks_.size(), slots_.size(), used_}; }
    void restore(Mark m);

private:
    struct Part; // one cell as it is about to be packed
    // The repeated texts of one column.
    struct Repeated {
        struct Slot {
            quint64 head = 0, tail = 0; // the text's first and last bytes (see ends())
            quint16 number = 0;         // 1 + the text's number, 0 for a free slot
            quint16 size = 0;
        };
        std::vector<QString> values;
        std::string bytes;            // the texts one after another
        std::vector<quint32> starts;  // where each text begins in bytes
        std::vector<Slot> table;      // open addressing by hash
        int looked = 0, found = 0;
        bool off = false; // full, and too few cells found in it to go on looking
    };
    // The number of `text` in column c's table (adding it when there is
    // room), or -1.
    int shared(int c, const char* text, size_t n);
    void pack(int row, qint64 rowid, const Part* parts, int cols);
    char* reserve(size_t bytes, quint32& where);
    const char* at(int row) const;
    struct Chunk {
        char* bytes;
        size_t size;
    };
    std::vector<Chunk> chunks_;
    std::vector<char*> slots_;   // per 1 MiB of address space: where it starts
    size_t used_ = 0;            // bytes used in the last slot's chunk, from the slot's start
    std::vector<quint32> start_; // per row: slot << 20 | offset
    std::vector<Repeated> texts_; // per column
    bool share_ = false;
};
