#pragma once
#include <QString>
#include <optional>

// A price as catalogues write it ("45", "45.00", "CNY45.00", "45元", "￥45",
// full-width digits): its amount in fen. nullopt when it does not read as one.
namespace price {

std::optional<qint64> cents(const QString& text);
// Fen as yuan with two decimals: 4550 → "45.50".
QString yuan(qint64 cents);

} // namespace price
