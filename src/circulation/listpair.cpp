#include "listpair.h"

#include "screen.h"

#include <QLineEdit>

namespace listpair {
namespace {
const char* const finishingEdit = "finishingEdit";
}

QComboBox* makeList(const QString& objectName)
{
    // Qt reports an edit that ends on an item's exact text as a pick of
    // that item. The flag, set before and cleared after the combo's own
    // handling of the finished edit, tells such a "pick" from a real one.
    // Inline completion would change a typed number or name into another
    // one; the lookups compare exactly what the user typed.
    auto* edit = new QLineEdit;
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] { edit->setProperty(finishingEdit, true); });
    QComboBox* c = Screen::typedList(objectName, edit);
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] { edit->setProperty(finishingEdit, false); });
    c->setMaxVisibleItems(20);
    c->setMinimumContentsLength(10);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

void showPrompt(QComboBox* list, const QString& prompt)
{
    list->setCurrentIndex(-1);
    list->setEditText(prompt);
}

void pair(QComboBox* a, QComboBox* b)
{
    const auto follow = [](QComboBox* from, QComboBox* to) {
        QObject::connect(from, &QComboBox::activated, to, [from, to](int index) {
            if (from->lineEdit()->property(finishingEdit).toBool()) return; // typed, not picked
            if (index >= 0 && index < to->count()) to->setCurrentIndex(index);
        });
    };
    follow(a, b);
    follow(b, a);
}

} // namespace listpair
