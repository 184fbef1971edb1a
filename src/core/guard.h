#pragma once
#include "dberror.h"
#include "messages.h"

#include <exception>
#include <utility>
#include <QCoreApplication>

// Runs a handler step; a DbError or any other exception is shown as its
// description in a plain box with the default title. Returns false then,
// so that the caller skips the rest of its steps.
template <class F>
bool guarded(F&& f)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (const DbError& e) {
        msg::failure(e.description());
    } catch (const std::exception& e) {
        msg::failure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        msg::failure(QCoreApplication::translate("guard", "发生了未知错误"));
    }
    return false;
}
