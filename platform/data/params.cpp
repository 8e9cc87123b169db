/*
 * Keeps the ordered parameter list and its lookups by index and by name. Name access goes through
 * FindParam, a linear search ignoring letter case, which ParamByName turns into an error when
 * nothing matches. Add uses the same search to refuse duplicates, and Rebuild uses it to carry
 * over existing parameters.
 */
#include "platform/data/params.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

namespace rtl {

namespace {
[[noreturn]] void fueraDeRango(int index, int count)
{
    throw EDatabaseError(T("Índice de parámetro fuera de rango: %1 (hay %2)").arg(index).arg(count));
}
} // namespace

TParam &TParams::operator[](int index)
{
    // The index is signed, so negatives must be rejected before the cast to size_t.
    if (index < 0 || index >= Count())
        fueraDeRango(index, Count());
    return m_items[size_t(index)];
}

const TParam &TParams::operator[](int index) const
{
    if (index < 0 || index >= Count())
        fueraDeRango(index, Count());
    return m_items[size_t(index)];
}

TParam &TParams::CreateParam(TFieldType dataType, const QString &name, TParamType paramType)
{
    return Add(TParam(name, dataType, paramType));
}

TParam &TParams::Add(const TParam &param)
{
    if (FindParam(param.Name()))
        throw EDatabaseError(T("Ya existe un parámetro llamado '%1'").arg(param.Name()));
    m_items.push_back(param);
    // The reference points into the vector; a later Add may reallocate it and leave the reference
    // dangling.
    return m_items.back();
}

TParam *TParams::FindParam(const QString &name)
{
    for (TParam &p : m_items)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TParam *TParams::FindParam(const QString &name) const
{
    // The cast serves to share one search; the non-const version changes nothing, and the result
    // is const again.
    return const_cast<TParams *>(this)->FindParam(name);
}

TParam &TParams::ParamByName(const QString &name)
{
    if (TParam *p = FindParam(name))
        return *p;
    throw EDatabaseError(T("Parámetro '%1' no encontrado").arg(name));
}

const TParam &TParams::ParamByName(const QString &name) const
{
    return const_cast<TParams *>(this)->ParamByName(name);
}

void TParams::Rebuild(const QStringList &names)
{
    // Built apart because FindParam still searches the old list. From A, B and the names "b", "C"
    // comes B, with its old spelling and value, then a new C; A is dropped. Names are not checked
    // against each other here, so a repeated one gives two entries.
    std::vector<TParam> nuevos;
    nuevos.reserve(size_t(names.size()));
    for (const QString &n : names) {
        const TParam *previo = FindParam(n);
        nuevos.push_back(previo ? *previo : TParam(n));
    }
    m_items = std::move(nuevos);
}

QStringList TParams::Names() const
{
    QStringList r;
    for (const TParam &p : m_items)
        r << p.Name();
    return r;
}

} // namespace rtl
