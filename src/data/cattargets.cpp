/*
 * Reads one setting from 系统设置 and parses it into targets; a missing table or row gives empty text.
 */
#include "cattargets.h"
#include "schema.h"

namespace cattargets {

QString stored(Connection& conn)
{
    if (!schema::find(u"系统设置"_qs)) return {};
    return conn.scalar(u"select 值 from 系统设置 where 名称 = ?"_qs, {kSetting}).toString();
}

std::vector<z3950::Target> load(Connection& conn) { return z3950::parseTargets(stored(conn)); }

} // namespace cattargets
