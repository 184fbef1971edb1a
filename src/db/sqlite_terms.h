#pragma once

#include <QString>

struct sqlite3;

// The tokenizer of the file's search index ("lendra_terms"): every
// character of a text is a token, with the pair it begins with the next
// character at the same place (Latin capitals as small letters), so that
// a contains-search is a phrase of its pairs. SQLite needs it registered
// on each connection that writes or searches the index.
bool registerTermTokenizer(sqlite3* db);

// temp.图书检索_条目: the index's entries (term, doc, col, offset) as
// FTS5 reads them back, for the check. Made when a connection opens, since
// a read-only look may make nothing later.
void addTermEntries(sqlite3* db);

// What the tokenizer does, for the check that compares the index with
// the books: `put(ctx, flags, token, size, start, end)` for each token
// of `text` (flags: FTS5_TOKENIZE_DOCUMENT or _QUERY).
int tokenizeTerms(void* ctx, int flags, const char* text, int size,
                  int (*put)(void*, int, const char*, int, int, int));

// The name the index's definition gives it.
inline constexpr const char* kTermTokenizer = "lendra_terms";

// The statement that makes the file's index (SQLite keeps it as written,
// and the schema check compares it).
QString termIndexStatement();
