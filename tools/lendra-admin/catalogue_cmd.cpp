#include "catalogue_cmd.h"
#include "dberror.h"
#include "isbn.h"
#include "z3950.h"

#include <cstdio>

namespace catcmd {

namespace {
void out(const QString& s) { std::fprintf(stdout, "%s\n", s.toUtf8().constData()); }
void err(const QString& s) { std::fprintf(stderr, "%s\n", s.toUtf8().constData()); }

int bad(const QString& why)
{
    err(why);
    return 64;
}
} // namespace

QString usage()
{
    return u"  lendra-admin lookup --isbn ISBN|--title 书名 [--target \"主机:端口/数据库 [语法 [格式 [编码]]]\"]... [--timeout 秒]\n"
           "      在其他图书馆的目录（Z39.50 或 SRU）中查找书目，把找到的记录列出来。\n"
           "      语法：usmarc、unimarc（Z39.50）或 sru；格式：marc21、unimarc 或 auto；\n"
           "      编码：utf-8、marc-8、gb18030 或 auto。\n"_qs;
}

int lookup(const QStringList& args)
{
    z3950::Query q;
    std::vector<z3950::Target> targets;
    int timeoutMs = 10000;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--isbn"_qs && hasValue) {
            const isbn::Result r = isbn::parse(args[++i]);
            if (!r.ok()) return bad(isbn::message(r));
            q.isbn = r.isbn13;
        } else if (a == u"--title"_qs && hasValue) {
            q.title = args[++i].simplified();
        } else if (a == u"--target"_qs && hasValue) {
            z3950::Target t;
            QString why;
            if (!z3950::parseTarget(args[++i], t, &why)) return bad(why);
            targets.push_back(t);
        } else if (a == u"--timeout"_qs && hasValue) {
            bool ok = false;
            const double s = args[++i].toDouble(&ok);
            if (!ok || s <= 0 || s > 600) return bad(u"--timeout 应为 1 到 600 之间的秒数"_qs);
            timeoutMs = int(s * 1000);
        } else {
            return bad(u"不认识的参数“%1”。\n"_qs.arg(a) + usage());
        }
    }
    if (q.isbn.isEmpty() == q.title.isEmpty()) return bad(u"请给出 --isbn 或 --title 之一。"_qs);
    if (targets.empty()) return bad(u"没有检索目标：请用 --target 给出。"_qs);

    const z3950::Outcome o = z3950::search(targets, q, timeoutMs);
    bool anyAnswered = false;
    for (const z3950::TargetOutcome& t : o.targets) {
        if (t.error.isEmpty()) {
            anyAnswered = true;
            err(u"%1：%2 条"_qs.arg(t.target).arg(t.hits));
        } else {
            err(t.error);
        }
    }
    int n = 0;
    for (const z3950::Match& m : o.matches) {
        const marc::Book& b = m.book;
        out(u"[%1] %2"_qs.arg(++n).arg(m.target));
        const std::pair<QString, QString> rows[] = {
            {u"书名"_qs, b.title},          {u"作者"_qs, b.author}, {u"出版社"_qs, b.publisher},
            {u"出版日期"_qs, b.date},       {u"ISBN"_qs, b.isbn},   {u"索书号"_qs, b.callNumber},
            {u"价格"_qs, b.price},          {u"控制号"_qs, m.record.controlNumber()},
        };
        for (const auto& [label, value] : rows)
            if (!value.isEmpty()) out(u"  %1：%2"_qs.arg(label, value));
        for (const QString& w : b.warnings) out(u"  注意：%1"_qs.arg(w));
    }
    if (anyAnswered && o.matches.empty()) out(u"没有找到。"_qs);
    return anyAnswered ? 0 : 1;
}

int importMarc(const QStringList&)
{
    return bad(u"import-marc 尚未完成。"_qs);
}

} // namespace catcmd
