// Library files made to run code or to stall the desk: the program and every
// lendra-admin command that reads a library refuse them and change nothing.
#include "admin.h"
#include "connection.h"
#include "testlibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
// A library as lendra-admin init makes it, with a few rows.
QString templateLibrary()
{
    // Both statics are built once for the whole run and each row copies the result. The directory
    // is declared before the file because the lambda writes into it, and it lives until the
    // program ends, so the path handed out stays valid for every row.
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString f = dir.filePath(u"template.mdb"_s);
        admin::createLibrary(f, u"admin"_s, u"secret"_s);
        // The connection goes out of scope before the path is returned, so no row copies the
        // template while this object still holds it.
        Connection c;
        c.open(u"data source="_s + f);
        c.exec(u"insert into 图书类别 values ('文学', '01')"_s);
        c.exec(u"insert into 书籍信息 values ('B1', '书', '文学', '作者', '社', '2001-01-01', '2020-01-01', '否')"_s);
        c.exec(u"insert into 读者类别 values ('学生', 3, 2, 12)"_s);
        c.exec(u"insert into 读者信息 values ('张', 'R1', '男', '学生', '', '', '', '2020-01-01', 0)"_s);
        return f;
    }();
    return file;
}

// Changes the file with a plain SQLite connection, as another tool would.
void craft(const QString& file, const QString& sql)
{
    // A failed check here returns from craft only, not from the test that called it: the row is
    // marked failed but its later steps still run.
    QString why;
    QVERIFY2(sqliteExec(file, sql.toUtf8(), &why), qPrintable(why));
}

// What every trigger below does when it fires: the marks of an attack.
const QString kPayload = u"insert into 系统管理 values ('intruder', 'x', 'system'); delete from 书籍信息;"_s;
} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
};

// Crosses every crafted change with every reader of a library: 12 changes by 5 readers give 60
// rows, named like "extra table / backup".
void TestHostileFiles::refused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("reader");

    struct Hostile {
        // A plain C string, since it fills a %s of addRow's printf-style format.
        const char* name;
        QString sql;
        // The part of the refusal that names the offending object; the message must contain it, so
        // a refusal for some other cause does not pass.
        QString reason;
    };
    // The first ten cases add, drop or swap a schema object. The last two keep the table's name
    // and rows and alter only its definition, so comparing object names alone would let them
    // through.
    const QList<Hostile> hostile = {
        {"trigger after insert on loans",
         u"create trigger t after insert on 借阅信息 begin "_s + kPayload + u" end"_s, u"触发器“t”"_s},
        {"trigger after update on accounts",
         u"create trigger t after update on 系统管理 begin "_s + kPayload + u" end"_s, u"触发器“t”"_s},
        {"trigger before delete on books",
         u"create trigger t before delete on 书籍信息 begin "_s + kPayload + u" end"_s, u"触发器“t”"_s},
        {"trigger on readers", u"create trigger t after update on 读者信息 begin "_s + kPayload + u" end"_s,
         u"触发器“t”"_s},
        {"trigger on reader categories",
         u"create trigger t after insert on 读者类别 begin "_s + kPayload + u" end"_s, u"触发器“t”"_s},
        {"trigger on book categories",
         u"create trigger t after insert on 图书类别 begin "_s + kPayload + u" end"_s, u"触发器“t”"_s},
        {"view in place of a table",
         u"alter table 系统管理 rename to 账号; create view 系统管理 as select * from 账号"_s, u"视图“系统管理”"_s},
        {"extra table", u"create table 备注 (a text) strict"_s, u"数据表“备注”"_s},
        {"extra index", u"create index 书籍信息_登记日期 on 书籍信息 (登记日期)"_s, u"索引“书籍信息_登记日期”"_s},
        {"index missing", u"drop index 书籍信息_作者"_s, u"缺少索引“书籍信息_作者”"_s},
        {"table not STRICT, with a slow CHECK",
         u"create table x (类别名称 TEXT NOT NULL DEFAULT '' UNIQUE, 种类编号 TEXT NOT NULL DEFAULT '' "
         "CHECK (length(printf('%.*c', 20000000, 'x')) > 0)); insert into x select * from 图书类别; "
         "drop table 图书类别; alter table x rename to 图书类别"_s,
         u"数据表“图书类别”的定义"_s},
        {"a changed CHECK",
         u"PRAGMA writable_schema=ON; update sqlite_schema set sql = replace(sql, '32767', '99999') "
         "where name = '读者类别'"_s,
         u"数据表“读者类别”的定义"_s},
    };
    // "program" opens the file in this process through Connection; the other four are passed to
    // lendra-admin as its command.
    const QStringList readers = {u"program"_s, u"check"_s, u"backup"_s, u"restore"_s, u"demo"_s};
    for (const Hostile& h : hostile)
        for (const QString& r : readers)
            QTest::addRow("%s / %s", h.name, qPrintable(r)) << h.sql << h.reason << r;
}

void TestHostileFiles::refused()
{
    QFETCH(QString, sql);
    QFETCH(QString, reason);
    QFETCH(QString, reader);

    // A directory of its own for each row, so the listing compared at the end holds only what this
    // row made.
    QTemporaryDir dir;
    // restore reads the file it is given; every other reader the library itself.
    const QString file = dir.filePath(reader == u"restore"_s ? u"given.mdb"_s : u"lendra.mdb"_s);
    QVERIFY(QFile::copy(templateLibrary(), file));
    craft(file, sql);
    // Taken after craft and before the reader starts: any later difference is the reader's doing,
    // not the crafting's.
    const QByteArray before = fileDigest(file);
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    QString message;
    if (reader == u"program"_s) {
        Connection conn;
        try {
            conn.open(u"provider=Microsoft.Jet.oledb.4.0;data source="_s + file);
            // Reached only if open returns normally. FileRefused is the one exception caught here,
            // so any other fails the row as well.
            QFAIL("the file was accepted");
        } catch (const FileRefused& e) {
            QCOMPARE(e.reason(), FileRefused::Reason::Foreign);
            message = e.description();
        }
        QVERIFY(!conn.isOpen());
        QVERIFY2(message.contains(u"lendra-admin init"_s), qPrintable(message));
    } else {
        // check, backup and demo are given no library path and must find lendra.mdb in the working
        // directory. For restore no lendra.mdb exists there, so one created by it would show up in
        // the listing.
        QStringList args{reader};
        if (reader == u"backup"_s) args << u"copy.mdb"_s;
        if (reader == u"restore"_s) args << file;
        const ProgramRun r = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, dir.path());
        QVERIFY2(r.code != 0, qPrintable(r.out));
        message = r.out;
    }
    QVERIFY2(message.contains(QFileInfo(file).absoluteFilePath()), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    // Nothing ran: a trigger's effect would have changed the file, and no
    // copy, journal or library was left beside it.
    QCOMPARE(fileDigest(file), before);
    // Hidden files are listed too, so a dot file left behind also counts as a change.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "test_hostile_files.moc"
