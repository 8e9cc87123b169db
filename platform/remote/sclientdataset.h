#pragma once

#include "platform/data/datapacket.h"
#include "platform/data/dataset.h"
#include "platform/data/iprovidercursor.h"
#include "platform/data/params.h"

#include <QStringList>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>

namespace rtl {

class SDCOMConnection;

/// A dataset served by a provider of the application server, or, without a
/// provider, one that holds its records in memory.
///
/// With a provider, Open sends ProviderName, the command text (the SQL lines
/// joined) and Params through RemoteServer, and takes the fields and the total
/// count from the cursor at once. Rows are fetched in packets of PacketRecords
/// as navigation reaches them, and at most PacketsHeld packets are kept (the
/// most recently used): a walk over any number of rows, forward or back, holds
/// at most PacketsHeld * PacketRecords rows, and a packet dropped is fetched
/// again when needed. The first change (Append, Insert, Edit, Delete) fetches
/// every row and keeps them all in memory from then on; changes stay local.
class SClientDataSet : public TDataSet
{
public:
    static constexpr int PacketsHeld = 3;

    SClientDataSet();
    ~SClientDataSet() override;

    const QString &ProviderName() const { return m_providerName; }
    void SetProviderName(const QString &name) { m_providerName = name; }
    SDCOMConnection *RemoteServer() const { return m_remoteServer; }
    /// Not owned.
    void SetRemoteServer(SDCOMConnection *connection) { m_remoteServer = connection; }

    QStringList &SQL() { return m_sql; }
    const QStringList &SQL() const { return m_sql; }
    /// The SQL lines, each followed by a line break.
    QString CommandText() const;
    /// Replaces the SQL lines by the lines of `text`.
    void SetCommandText(const QString &text);

    /// As declared; the provider binds them by name.
    TParams &Params() { return m_params; }
    const TParams &Params() const { return m_params; }

    /// Rows per packet, at least 1; 1000 unless set.
    int PacketRecords() const { return m_packetRecords; }
    void SetPacketRecords(int rows);
    /// Rows [firstRow, firstRow + maxRows) of the provider straight from its
    /// cursor (IProviderCursor::ReadRaw), in the order of the cursor's FieldDefs;
    /// false when the dataset is not open on a provider, was changed, or its
    /// cursor keeps no such rows.
    bool ReadRaw(qint64 firstRow, int maxRows, const IProviderCursor::TLectorCrudo &fila);
    /// The cursor's column of field `name`; -1 when there is none.
    int RawColumn(const QString &name) const;
    /// Rows this dataset holds in memory now.
    qint64 RowsHeld() const;

    /// Opens as Open does, hearing `latido` while the provider works (see IAppServer::TLatido).
    /// A stop it asks for is a state, not an error: false, with the dataset closed.
    bool OpenDetenible(std::function<bool()> latido);

    int Company() const { return m_company; }
    void SetCompany(int company) { m_company = company; }
    bool SAuditFields() const { return m_auditFields; }
    void SetSAuditFields(bool on) { m_auditFields = on; }

    /// Opens as an empty in-memory dataset with the persistent fields.
    void CreateDataSet();
    /// Removes every record (the dataset stays open).
    void EmptyDataSet();

    /// Replaces fields and records by those of an XML data packet (see
    /// TDataPacket) and opens on the first record. Persistent fields must all be
    /// in the packet. A malformed packet leaves the dataset as it was.
    void LoadFromXml(const QString &xml);
    /// Every record (filter not applied) as an XML data packet.
    QString SaveToXml() const;

protected:
    void OpenData() override;
    void CloseData() override;
    qint64 RowCount() const override;
    QList<Variant> ReadRow(qint64 row) const override;
    void PrepareChange() override;

private:
    const QList<QList<Variant>> &paquete(qint64 numero) const;
    /// Ends the provider's cursor, with the packets fetched from it.
    void soltarCursor();
    void olvidarPaquetes();

    QString m_providerName;
    SDCOMConnection *m_remoteServer = nullptr;
    QStringList m_sql;
    TParams m_params;
    int m_packetRecords = 1000;
    int m_company = 0;
    bool m_auditFields = false;
    std::function<bool()> m_latido;

    std::optional<TDataPacket> m_cargado;
    std::unique_ptr<IProviderCursor> m_cursor;
    qint64 m_total = 0;
    QList<int> m_columnas;
    mutable std::map<qint64, QList<QList<Variant>>> m_paquetes;
    mutable std::list<qint64> m_usoReciente;
};

} // namespace rtl
