// One cataloguing desk of the call-number race: saves `count` new titles
// whose 索书号 is the 分类号 alone, on the library of the working directory
// (file or server), as 编目 saves them. Prints one line per saved title:
//   T <title number> <索书号>
// and "B" for a save refused as busy (nothing written then; it is tried again).
#include "cataloguing.h"
#include "connection.h"
#include "dberror.h"
#include "titles.h"

#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s 分类号 count desk\n", argv[0]);
        return 64;
    }
    const QString cls = QString::fromUtf8(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    const QString desk = QString::fromUtf8(argv[3]);
    try {
        Connection db;
        db.open(Connection::workingLibraryText());
        for (int i = 0; i < count;) {
            const QString no = u"%1-%2"_s.arg(desk).arg(i, 3, 10, QChar(u'0'));
            const QVariantList row{no, u"书 %1"_s.arg(no), u"文学"_s, u"作者"_s, u"出版社"_s,
                                   u"2020-01-01"_s, u"2026-01-05"_s, u"否"_s};
            books::Extra extra;
            extra.details.callNumber = cls;
            try {
                const qint64 title = cataloguing::save(db, row, extra);
                const std::optional<titles::Title> t = titles::load(db, title);
                std::printf("T %lld %s\n", title, t ? t->callNumber.toUtf8().constData() : "-");
                ++i;
            } catch (const DbError& e) {
                if (!e.isBusy()) throw;
                std::printf("B\n");
            }
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 2;
    }
    return 0;
}
