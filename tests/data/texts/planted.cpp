// What the texts check lets pass and what it refuses; "注释里的中文" is no literal.
QString passes()
{
    QString s = tr("借书") + Texts::tr("第 %1 行"
                                          "：续");
    s += QCoreApplication::translate("lending", "还书");
    s += u"select 书名 from 书籍信息 where 是否被借出 = '是'"_data;
    const char* table = "书籍信息"_data;
    const char* heading = QT_TRANSLATE_NOOP("notices", "书名");
    return s + u"ISBN"_s + QChar(u'、');
}
QString refused()
{
    QString s = u"借书"_s;
    s += QStringLiteral("还书");
    const char16_t* raw = u"书名";
    s += tr("借书") + "还书";
    s += tr(u"借书");
    s += u"ISBN"_qs;
    s += u"作者 "
         u"出版社"_s;
    return s;
}
