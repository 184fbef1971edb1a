#pragma once
#include "screen.h"
#include "z3950.h"

#include <atomic>
#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QThread;
class StatusLine;

// 工具 → 编目: copy cataloguing. An ISBN (scanned or typed) or the start
// of a title is looked up in the catalogues listed in the settings, off
// the window's thread, with a timeout and a cancel; picking a match fills
// the book's fields; the librarian chooses category and number (the next
// free number with the category's prefix is proposed) and saves book and
// details in one transaction, and prints its label at once when asked.
// The library's own titles that fit the search are listed beside: choosing
// one shows its copies, and 添加复本 adds the number in 图书编号 (typed or
// scanned) as one more copy of it.
class frmcatalogue : public Screen {
    Q_OBJECT
public:
    frmcatalogue();
    ~frmcatalogue() override;
    void opening() override;
    bool hasUnsavedChanges() const override;

    // How long a search waits for the slowest catalogue.
    static constexpr int kTimeoutMs = 10000;
    // Targets instead of the library's settings (the tests' own server).
    void useTargets(std::vector<z3950::Target> targets) { targets_ = std::move(targets); haveTargets_ = true; }
    bool searching() const { return worker_ != nullptr; }

signals:
    void searchFinished();

private:
    struct Search; // what the worker thread shares with the screen
    void startSearch();
    void cancelSearch();
    void showOutcome();
    void pick(int row);
    // The category for the 索书号's 中图法 class, else the one used last.
    void proposeCategory();
    void proposeNumber();
    // Says on Label14 which books already carry this ISBN or title.
    void warnCopies();
    void save();
    void findOwnTitles(const QString& isbn13, const QString& text);
    void chooseTitle(int row);
    void showCopies();
    void addCopy();
    void printLabel(); // the label of the book saved last

    QString saved_; // the number of the book saved last, or empty
    std::vector<qint64> ownTitles_; // the titles List2 shows
    qint64 chosen_ = 0;             // the title whose copies List3 shows, or 0

    std::vector<z3950::Target> targets_;
    bool haveTargets_ = false;
    std::shared_ptr<Search> search_;
    QThread* worker_ = nullptr;
    std::vector<z3950::Match> matches_;

    QLineEdit* Text1;      // ISBN or title to look up
    QPushButton* Command1; // 检索
    QPushButton* Command2; // 停止检索
    StatusLine* Label2;
    QListWidget* List1;    // matches
    QLineEdit* Text2;      // 书名
    QLineEdit* Text3;      // 作者
    QLineEdit* Text4;      // 出版社
    QLineEdit* Text5;      // 出版日期
    QLineEdit* Text6;      // ISBN
    QLineEdit* Text7;      // 索书号
    QLineEdit* Text8;      // 价格
    QLineEdit* Text9;      // 页数
    QLineEdit* Text10;     // 备注
    QComboBox* Combo1;     // 类别
    QLineEdit* Text11;     // 图书编号
    StatusLine* Label14;   // the books that may be copies of this one
    QPushButton* Command3; // 保存
    QPushButton* Command4; // 打印书标
    QPushButton* Command5; // 关闭
    QListWidget* List2;    // 本馆书目: the library's titles that fit the search
    QListWidget* List3;    // the chosen title's copies
    QPushButton* Command6; // 添加复本
};
