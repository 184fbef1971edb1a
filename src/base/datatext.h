#pragma once
#include <QString>
#include <cstddef>

// Chinese that is data, not a text for people: SQL, table and column names,
// setting keys, stored values, the demo rows. It must never be translated,
// so it does not go through tr(); the suffix says so where it stands, and the
// texts test lets Chinese stand outside tr() only with it.
//   u"select 书名 from 书籍信息"_data   a QString, as u"..."_s;
//   "书籍信息"_data                     the same const char* as the literal.
inline QString operator""_data(const char16_t* text, std::size_t size) noexcept
{
    return Qt::Literals::StringLiterals::operator""_s(text, size);
}
constexpr const char* operator""_data(const char* text, std::size_t) noexcept { return text; }
