#pragma once
// Enumerations stored as their raw strings: one table of strings in case order per type, and
// exact, case-sensitive parsing back.

#include <QString>
#include <array>
#include <optional>

namespace RawValues {
template <class E, size_t N>
QString text(const std::array<const char*, N>& table, E value)
{
    return QLatin1String(table[size_t(value)]);
}

template <class E, size_t N>
std::optional<E> parse(const std::array<const char*, N>& table, const QString& raw)
{
    for (size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(table[i]))
            return E(i);
    return std::nullopt;
}
}
