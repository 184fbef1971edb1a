#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// A list file read line by line: a scanner's dump, a list of numbers.
// UTF-8, byte order marks dropped wherever they stand (files joined, a
// scanner's own), each line without its end (LF or CR LF). At most
// `maxBytes` in all and kMaxLineChars characters a line are read, so that a
// wrong file (a log, an image, /dev/zero, a pipe that never ends) is
// refused after a bounded read and never held whole.
namespace linelist {

inline constexpr int kMaxLineChars = 1000;

// `what` names the file in messages ("扫描文件"). `progress(done, total)`:
// the bytes read so far and the file's size (0 for a pipe), about every
// megabyte and at the end. Throws DbError with a Chinese message naming
// the file and, for a bad line, its number.
QStringList read(const QString& file, const QString& what, qint64 maxBytes,
                 const std::function<void(qint64 done, qint64 total)>& progress = {});

} // namespace linelist
