/*
 * Builds the overdue notices as one HTML text and prints it. compose() turns each reader into a
 * block with a table of that reader's loans and loads the result into a document; print() composes
 * into a temporary document and sends it to the printer.
 */
#include "notices.h"
#include "values.h"

#include <QPrinter>
#include <QTextDocument>

namespace notices {

void compose(QTextDocument& doc, const std::vector<overdue::Notice>& readers, const QDate& today)
{
    auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QString html = u"<html><body>"_qs;
    bool first = true;
    for (const overdue::Notice& n : readers) {
        // The break stands before each reader but the first, so no blank page leads or trails:
        // three readers get two breaks.
        html += first ? u"<div>"_qs : u"<div style=\"page-break-before: always\">"_qs;
        first = false;
        html += u"<h2 align=\"center\">图书管理系统</h2><h3 align=\"center\">催还通知单</h3>"_qs;
        html += u"<p>读者姓名：%1　　读者编号：%2　　电话号码：%3</p>"_qs.arg(esc(n.readerName), esc(n.readerNo),
                                                                             esc(n.phone));
        html += u"<p>您借阅的下列图书已超过应还日期，请尽快归还：</p>"_qs;
        html += u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">"
                "<tr><th>书籍编号</th><th>书名</th><th>借书日期</th><th>应还日期</th><th>逾期天数</th></tr>"_qs;
        for (const overdue::Loan& l : n.loans)
            html += u"<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td align=\"right\">%5</td></tr>"_qs.arg(
                esc(l.bookNo), esc(l.title), esc(l.lent), esc(l.due), QString::number(l.daysLate));
        html += u"</table><p align=\"right\">图书管理系统　%1</p></div>"_qs.arg(values::formatDate(today));
    }
    html += u"</body></html>"_qs;
    // Replaces whatever the document held before, so one document can be composed again.
    doc.setHtml(html);
}

void print(QPrinter& printer, const std::vector<overdue::Notice>& readers, const QDate& today)
{
    QTextDocument doc;
    compose(doc, readers, today);
    doc.print(&printer);
}

} // namespace notices
