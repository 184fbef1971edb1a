#include "frmaddreaderstyle.h"
#include "messages.h"
#include "module1.h"
#include "recordset.h"
#include "validation.h"
#include "values.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

frmaddreaderstyle::frmaddreaderstyle(QWidget* parent) : Screen(u"frmaddreaderstyle"_qs, u"添加读者类别"_qs, parent)
{
    setDesign(6120, 4590, Placement::Centred, false);

    Text1 = textBox(u"Text1"_qs);
    Text2 = textBox(u"Text2"_qs);
    Text3 = textBox(u"Text3"_qs);
    Text4 = textBox(u"Text4"_qs);
    Command1 = pushButton(u"Command1"_qs, u"确定"_qs);
    Command2 = pushButton(u"Command2"_qs, u"取消"_qs);
    layoutForm({{u"Label1"_qs, u"读者种类"_qs, Text1},
                {u"Label2"_qs, u"借书数量"_qs, Text2},
                {u"Label3"_qs, u"借书期限"_qs, Text3},
                {u"Label4"_qs, u"有限期限"_qs, Text4}},
               Command1, Command2);
    onClick(Command1, [this] { add(); });
}

void frmaddreaderstyle::add()
{
    const QString name = values::trimSpaces(Text1->text());
    std::optional<qint16> quota, weeks, validity;
    // A value the 16-bit columns cannot hold is refused before anything is
    // written, with the box and the range named.
    auto number = [](std::optional<qint16>& out, QLineEdit* box) {
        out = values::toInt16(box->text());
        return !out;
    };
    auto range = [](const QString& label) { return u"%1必须是 -32768 到 32767 之间的整数"_qs.arg(label); };
    Recordset rs(Module1::db_conn);
    const bool ok = validation::run({
        {[&] { return name.isEmpty(); }, u"读者种类不能为空"_qs, Text1},
        {[&] { return validation::blank(Text2->text()); }, u"借书数量不能为空"_qs, Text2},
        {[&] { return validation::blank(Text3->text()); }, u"借书期限不能为空"_qs, Text3},
        {[&] { return validation::blank(Text4->text()); }, u"有限期限不能为空"_qs, Text4},
        {[&] {
             rs.open(u"select * from 读者类别 where 种类名称 = ?"_qs, {name});
             return !rs.eof();
         },
         u"读者类别重复！"_qs, Text1, {Text1}},
        // The numbers are read when the row is written, after the duplicate test.
        {[&] { return number(quota, Text2); }, range(u"借书数量"_qs), Text2},
        {[&] { return number(weeks, Text3); }, range(u"借书期限"_qs), Text3},
        {[&] { return number(validity, Text4); }, range(u"有限期限"_qs), Text4},
    });
    if (!ok) return;
    rs.addNew();
    rs.setValue(0, name);
    rs.setValue(1, int(*quota));
    rs.setValue(2, int(*weeks));
    rs.setValue(3, int(*validity));
    rs.update();
    msg::plain(u"添加读者类别成功！"_qs);
    rs.close();
}
