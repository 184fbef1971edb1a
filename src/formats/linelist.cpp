/*
 * Reads a text file into a list of lines, stopping with DbError at the first line or size that
 * breaks a limit. Each pass takes one bounded piece, counts its bytes, strips its end, decodes it
 * and only then counts characters. No partial list is returned on failure.
 */
#include "linelist.h"
#include "dberror.h"

#include <QFile>
#include <QStringDecoder>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(linelist)
};
} // namespace

namespace linelist {

namespace {
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }
} // namespace

QStringList read(const QString& file, const QString& what, qint64 maxBytes,
                 const std::function<void(qint64, qint64)>& progress)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(Texts::tr("无法读取%1“%2”：%3").arg(what, file, f.errorString()));
    const auto tooLarge = [&] { return DbError(Texts::tr("%1“%2”太大（超过 %3 MB）").arg(what, file, megabytes(maxBytes))); };
    // A pipe or a device says 0; only what is read then counts.
    const qint64 total = f.isSequential() ? 0 : f.size();
    if (total > maxBytes) throw tooLarge();
    // A line of kMaxLineChars characters is at most four bytes each, and its end.
    constexpr qint64 kMaxLineBytes = 4 * qint64(kMaxLineChars) + 2;
    constexpr qint64 kProgressStep = 1024 * 1024;
    QStringList lines;
    qint64 done = 0, shown = 0;
    for (qint64 number = 1;; ++number) {
        QByteArray line = f.readLine(kMaxLineBytes + 1);
        // A blank line still carries its LF, so an empty result means the end or a read error.
        if (line.isEmpty()) {
            if (f.error() != QFileDevice::NoError)
                throw DbError(Texts::tr("无法读取%1“%2”：%3").arg(what, file, f.errorString()));
            break;
        }
        done += line.size();
        // Counted again while reading, because a pipe has no size and a file may grow.
        if (done > maxBytes) throw tooLarge();
        const bool ended = line.endsWith('\n');
        // A last line may lack its LF, but a piece over 4000 bytes without one is refused, so its
        // rest is never taken for a new line.
        if (!ended && line.size() > kMaxLineBytes - 2)
            throw DbError(Texts::tr("%1“%2”第 %3 行超过 %4 个字符").arg(what, file).arg(number).arg(kMaxLineChars));
        if (ended) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Assigning to a QString runs the conversion, so hasError() means something only
        // afterwards.
        QString text = utf8(line);
        // NUL is valid UTF-8 and needs its own test.
        if (utf8.hasError() || line.contains('\0'))
            throw DbError(Texts::tr("%1“%2”不是 UTF-8 文本文件（第 %3 行）").arg(what, file).arg(number));
        text.remove(QChar(0xFEFF));
        // Counts code points, not UTF-16 units: 1000 characters outside the BMP pass, though
        // text.size() is 2000.
        if (text.toUcs4().size() > kMaxLineChars)
            throw DbError(Texts::tr("%1“%2”第 %3 行超过 %4 个字符").arg(what, file).arg(number).arg(kMaxLineChars));
        // Blank lines are kept, so index i holds line i + 1.
        lines << text;
        if (progress && done - shown >= kProgressStep) {
            shown = done;
            progress(done, total);
        }
    }
    if (progress) progress(done, total);
    return lines;
}

} // namespace linelist
