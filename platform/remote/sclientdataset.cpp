/*
 * Feeds a dataset either from a provider's cursor or from records held in memory. Opening picks
 * the source: a loaded packet first, then memory when no provider is named, otherwise the remote
 * connection. While the cursor lives, rows are read through a small cache of packets filled on
 * demand; once it is dropped, the count and the rows come from the base class records.
 */
#include "platform/remote/sclientdataset.h"

#include "platform/core/text.h"
#include "platform/data/databaseerror.h"
#include "platform/remote/sdcomconnection.h"

#include <QScopeGuard>

namespace rtl {

SClientDataSet::SClientDataSet() = default;
SClientDataSet::~SClientDataSet() = default;

QString SClientDataSet::CommandText() const { return JoinLines(m_sql); }

void SClientDataSet::SetCommandText(const QString &text)
{
    // Line endings are unified and one final break is dropped, so "a\r\nb\r\n" gives the lines a
    // and b and no empty third one. Empty text gives no lines, where split would give one empty
    // line.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(u'\n'))
        t.chop(1);
    m_sql = t.isEmpty() ? QStringList() : t.split(u'\n');
}

void SClientDataSet::SetPacketRecords(int rows)
{
    if (rows < 1)
        DatabaseError(T("PacketRecords debe ser al menos 1 (se dio %1)").arg(rows));
    m_packetRecords = rows;
    // Packets are numbered by row divided by packet size: row 2500 is in packet 2 at 1000 rows and
    // in packet 5 at 500, so packets kept from the old size would be read wrongly.
    olvidarPaquetes();
}

void SClientDataSet::soltarCursor()
{
    m_cursor.reset();
    olvidarPaquetes();
}

void SClientDataSet::olvidarPaquetes()
{
    m_paquetes.clear();
    m_usoReciente.clear();
}

qint64 SClientDataSet::RowsHeld() const
{
    qint64 n = qint64(Records().size());
    for (const auto &[numero, filas] : m_paquetes)
        n += filas.size();
    return n;
}

void SClientDataSet::OpenData()
{
    if (m_cargado) {
        const TDataPacket p = std::move(*m_cargado);
        m_cargado.reset();
        const QList<int> columnas = BindFields(p.Fields);
        Records().reserve(size_t(p.Rows.size()));
        for (const QList<Variant> &fila : p.Rows)
            Records().push_back(TRecord{AdaptRow(columnas, fila), TUpdateStatus::usUnmodified, false});
        return;
    }
    if (m_providerName.isEmpty()) {
        if (FieldCount() == 0)
            DatabaseError(T("Falta el proveedor de datos o el paquete de datos"));
        BindFields(FieldDefs());
        return;
    }
    if (!m_remoteServer)
        DatabaseError(T("No tiene conexión con el servidor de aplicaciones (RemoteServer)"));
    m_cursor = m_remoteServer->OpenProvider(m_providerName, CommandText(), m_params, m_latido);
    if (!m_cursor)
        DatabaseError(T("El proveedor '%1' no entregó datos").arg(m_providerName));
    m_columnas = BindFields(m_cursor->FieldDefs());
    m_total = m_cursor->RecordCount();
}

bool SClientDataSet::OpenDetenible(std::function<bool()> latido)
{
    m_latido = std::move(latido);
    // Clears the callback on every way out, exceptions included; a later plain Open would
    // otherwise call it.
    const auto soltar = qScopeGuard([this] { m_latido = {}; });
    try {
        Open();
        return true;
    } catch (const EConsultaDetenida &) {
        return false;
    }
}

void SClientDataSet::CloseData()
{
    soltarCursor();
    m_total = 0;
    TDataSet::CloseData();
}

qint64 SClientDataSet::RowCount() const { return m_cursor ? m_total : TDataSet::RowCount(); }

const QList<QList<Variant>> &SClientDataSet::paquete(qint64 numero) const
{
    auto it = m_paquetes.find(numero);
    if (it != m_paquetes.end()) {
        if (m_usoReciente.front() != numero) {
            m_usoReciente.remove(numero);
            m_usoReciente.push_front(numero);
        }
        return it->second;
    }
    // Fetched before anything is evicted, so an exception leaves the cache as it was. With packets
    // 2, 1 and 0 held, latest used first, asking for 3 drops 0.
    QList<QList<Variant>> filas = m_cursor->FetchRows(numero * m_packetRecords, m_packetRecords);
    for (QList<Variant> &f : filas)
        AdaptRowInPlace(m_columnas, f);
    while (int(m_usoReciente.size()) >= PacketsHeld) {
        m_paquetes.erase(m_usoReciente.back());
        m_usoReciente.pop_back();
    }
    m_usoReciente.push_front(numero);
    return m_paquetes.emplace(numero, std::move(filas)).first->second;
}

QList<Variant> SClientDataSet::ReadRow(qint64 row) const
{
    if (!m_cursor)
        return TDataSet::ReadRow(row);
    const QList<QList<Variant>> &p = paquete(row / m_packetRecords);
    const qint64 i = row % m_packetRecords;
    if (i >= p.size())
        DatabaseError(T("El proveedor '%1' entregó menos filas de las %2 que anunció").arg(m_providerName).arg(m_total));
    return p[i];
}

void SClientDataSet::PrepareChange()
{
    if (!m_cursor)
        return;
    // Gathered apart while the cursor is still open, because ReadRow needs it. If a fetch fails,
    // the dataset is still on its cursor; the records are replaced only with all rows in hand.
    std::vector<TRecord> todas;
    todas.reserve(size_t(m_total));
    for (qint64 r = 0; r < m_total; ++r)
        todas.push_back(TRecord{ReadRow(r), TUpdateStatus::usUnmodified, false});
    soltarCursor();
    Records() = std::move(todas);
}

void SClientDataSet::CreateDataSet()
{
    if (FieldCount() == 0)
        DatabaseError(T("No se puede crear el conjunto de datos: no tiene campos definidos"));
    Close();
    const QString proveedor = m_providerName;
    // With no provider name OpenData takes its in-memory branch. The name is put back whether Open
    // succeeds or throws.
    m_providerName.clear();
    try {
        Open();
    } catch (...) {
        m_providerName = proveedor;
        throw;
    }
    m_providerName = proveedor;
}

void SClientDataSet::EmptyDataSet()
{
    CheckActive();
    Cancel();
    soltarCursor();
    Records().clear();
    Resync();
}

void SClientDataSet::LoadFromXml(const QString &xml)
{
    TDataPacket p = TDataPacket::FromXml(xml);
    Close();
    // OpenData looks at this packet first, so the load makes no request to the server even when a
    // provider name is set.
    m_cargado = std::move(p);
    Open();
}

QString SClientDataSet::SaveToXml() const
{
    CheckActive();
    TDataPacket p;
    p.Fields = FieldDefs();
    // On an open cursor this walks the packets, displacing those held, and gathers every row in p.
    for (qint64 r = 0, n = RowCount(); r < n; ++r)
        p.Rows << ReadRow(r);
    return p.ToXml();
}

} // namespace rtl

namespace rtl {

bool SClientDataSet::ReadRaw(qint64 firstRow, int maxRows, const IProviderCursor::TLectorCrudo &fila)
{
    return m_cursor && m_cursor->ReadRaw(firstRow, maxRows, fila);
}

int SClientDataSet::RawColumn(const QString &name) const
{
    const TField *f = FindField(name);
    return f && f->Index() < m_columnas.size() ? m_columnas[f->Index()] : -1;
}

} // namespace rtl
