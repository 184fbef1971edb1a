#pragma once
#include <QString>

// The Chinese texts of database failures that both engines report alike.
namespace dbtext {

inline QString busy() { return QStringLiteral("数据库正被其他程序使用，请稍后再试"); }
inline QString duplicate(const QString& column)
{
    return column.isEmpty() ? QStringLiteral("与已有记录重复") : QStringLiteral("“%1”与已有记录重复").arg(column);
}
inline QString missingValue(const QString& column)
{
    return column.isEmpty() ? QStringLiteral("缺少必填的值") : QStringLiteral("“%1”不能为空").arg(column);
}
inline QString badValue() { return QStringLiteral("值不符合数据表的要求"); }
inline QString failed(const QString& detail) { return QStringLiteral("数据库操作失败：%1").arg(detail); }
inline QString notOpen() { return QStringLiteral("数据库未打开"); }
inline QString newRowNotSaved() { return QStringLiteral("新记录未能保存"); }

} // namespace dbtext
