/*
 * Words database failures for the user, looked up under the context "errortexts" at the moment of
 * the call, so a text follows the translators installed by then. The functions only build strings;
 * throwing them is left to the caller.
 */
#pragma once
#include <QString>
#include <QCoreApplication>

// The Chinese texts of database failures that both engines report alike.
namespace dbtext {

inline QString busy() { return QCoreApplication::translate("errortexts", "数据库正被其他程序使用，请稍后再试"); }
inline QString duplicate(const QString& column)
{
    return column.isEmpty() ? QCoreApplication::translate("errortexts", "与已有记录重复") : QCoreApplication::translate("errortexts", "“%1”与已有记录重复").arg(column);
}
// An empty column name means the column is not known, and picks the wording without one.
inline QString missingValue(const QString& column)
{
    return column.isEmpty() ? QCoreApplication::translate("errortexts", "缺少必填的值") : QCoreApplication::translate("errortexts", "“%1”不能为空").arg(column);
}
inline QString badValue() { return QCoreApplication::translate("errortexts", "值不符合数据表的要求"); }
inline QString failed(const QString& detail) { return QCoreApplication::translate("errortexts", "数据库操作失败：%1").arg(detail); }
inline QString notOpen() { return QCoreApplication::translate("errortexts", "数据库未打开"); }
inline QString newRowNotSaved() { return QCoreApplication::translate("errortexts", "新记录未能保存"); }

} // namespace dbtext
