#pragma once

#include "platform/data/param.h"

#include <QStringList>

#include <vector>

namespace rtl {

/// Ordered parameters of a statement or dataset; names compare without regard
/// to letter case. A plain value: copying copies every parameter. References to
/// items stay valid until parameters are added or removed.
class TParams
{
public:
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    TParam &operator[](int index);
    const TParam &operator[](int index) const;

    /// Adds a parameter; raises EDatabaseError when one of that name exists.
    TParam &CreateParam(TFieldType dataType, const QString &name, TParamType paramType = TParamType::ptInput);
    TParam &Add(const TParam &param);
    TParam *FindParam(const QString &name);
    const TParam *FindParam(const QString &name) const;
    /// Raises EDatabaseError naming the parameter when there is none of that name.
    TParam &ParamByName(const QString &name);
    const TParam &ParamByName(const QString &name) const;
    void Clear() { m_items.clear(); }

    /// Makes the list hold exactly `names`, in that order; a parameter whose name
    /// was already present keeps its type, direction and value.
    void Rebuild(const QStringList &names);
    QStringList Names() const;

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    bool operator==(const TParams &) const = default;

private:
    std::vector<TParam> m_items;
};

} // namespace rtl
