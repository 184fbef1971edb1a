/*
 * Runs an add screen's checks and points the user at the input that failed. run() works through
 * the steps in order, while accept() turns a row rule's refusal into a single step so that both
 * give the same warning, focus and clearing. The lookup and date steps keep references to the
 * caller's objects, which must outlive them.
 */
#include "validation.h"
#include "records.h"
#include "messages.h"
#include "recordset.h"
#include "values.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(validation)
};
} // namespace

namespace validation {

bool run(const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        if (!s.fails()) continue;
        msg::warning(s.message, msg::Title::Empty);
        if (s.focus) s.focus->setFocus(Qt::OtherFocusReason);
        for (QWidget* w : s.empty) {
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
            else if (auto* c = qobject_cast<QComboBox*>(w)) {
                if (c->isEditable()) c->clearEditText();
                else c->setCurrentIndex(-1);
            }
        }
        return false;
    }
    return true;
}

bool accept(const std::optional<rowrules::Refusal>& refusal, const std::map<int, QWidget*>& controls)
{
    if (!refusal) return true;
    const auto it = controls.find(refusal->column);
    // A column without a control still gets its warning, but no focus move.
    QWidget* control = it == controls.end() ? nullptr : it->second;
    std::vector<QWidget*> empty;
    if (refusal->kind == rowrules::Kind::Duplicate && control) empty.push_back(control);
    // The test is fixed to true because the refusal is already decided.
    run({{[] { return true; }, refusal->message, control, empty}});
    return false;
}

rowrules::Lookups keyLookupIn(Recordset& rs, const QString& table)
{
    rowrules::Lookups lookups;
    lookups.keyExists = [&rs, table](const QString& key) {
        records::byKey(rs, table, key);
        return !rs.eof();
    };
    return lookups;
}

bool blank(const QString& text) { return values::trimSpaces(text).isEmpty(); }

Step dateStep(QLineEdit* box, std::optional<QDate>& date)
{
    // The assignment happens on failure too, so a bad text clears an earlier date.
    return {[box, &date] { return !(date = values::parseDate(box->text())); }, Texts::tr("请按照yyyy-mm-dd格式输入日期"), box};
}

} // namespace validation
