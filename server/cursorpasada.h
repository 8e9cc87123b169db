#pragma once

#include "platform/data/iprovidercursor.h"
#include "server/cursorconsulta.h"
#include "platform/sql/ssqlcursor.h"

#include <memory>

/// Serves the rows of a spool that an earlier one-pass request made, while the
/// data it was read from has not changed.
class TCursorPasada : public rtl::IProviderCursor
{
public:
    explicit TCursorPasada(std::shared_ptr<rtl::SSqlCursor> pPasada) : m_pasada(std::move(pPasada)) {}

    QList<rtl::TFieldDef> FieldDefs() const override { return m_pasada->FieldDefs(); }
    qint64 RecordCount() const override { return m_pasada->RecordCount(); }
    QList<QList<rtl::Variant>> FetchRows(qint64 firstRow, int maxRows) override { return m_pasada->FetchRows(firstRow, maxRows); }
    bool ReadRaw(qint64 firstRow, int maxRows, const TLectorCrudo &fila) override { return m_pasada->ReadRaw(firstRow, maxRows, fila); }
    const std::shared_ptr<rtl::SSqlCursor> &Pasada() const { return m_pasada; }

private:
    std::shared_ptr<rtl::SSqlCursor> m_pasada;
};

/// The rows a cursor of the in-process server already holds whole (a one-pass read); null for one
/// that reads its statement as it goes.
inline std::shared_ptr<rtl::SSqlCursor> PasadaDe(rtl::IProviderCursor &pCursor)
{
    if (const auto *c = dynamic_cast<const TCursorPasada *>(&pCursor))
        return c->Pasada();
    if (const auto *c = dynamic_cast<const TCursorConsulta *>(&pCursor))
        return c->Pasada();
    return nullptr;
}
