// Forward walk of the movements of one process date served by the application
// server from an SQLite file: time per row, rows held at the peak and growth of
// the process's resident memory while walking. Exits 1 when the rows held exceed
// the packet window or memory grows with the row count.
//   bench_servidor [rows]   (1,000,000 by default)

#include "db/bdesquema.h"
#include "platform/core/datetime.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

using namespace rtl;

namespace {

// Loads a temporary SQLite database with generated movements, then reads them back through a
// dataset whose connection holds the server object directly, in this same process. Load, opening
// and walk are timed apart. The function below gives the process's peak resident size, which never
// falls, so main reads it after the opening and again after the walk: only what the walk adds
// above all earlier peaks counts as growth.
long residenteMaximoKb()
{
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 filas = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // Declared first, so the folder is removed only after the database object that uses its file
    // has been destroyed.
    QTemporaryDir carpeta;
    SConnectionSettings ajustes;
    ajustes.Database = carpeta.filePath(QStringLiteral("bench.db"));
    SDatabase db(ajustes);
    db.Open();
    // A QSqlDatabase is a handle, so the schema and the inserts through c go over db's own
    // connection, inside the transaction opened below.
    QSqlDatabase c = db.Connection();
    TBdEsquema::Crear(c);
    QElapsedTimer reloj;
    reloj.start();
    // One transaction holds all the inserts. Without it SQLite would commit each row by itself,
    // and loading a million would take far longer.
    db.StartTransaction();
    {
        QSqlQuery q(c);
        // The seven marks are filled by position, so the addBindValue calls below must keep the
        // order of the columns. The date is the same in every row and equals the FECPROC asked for
        // later, so the query has to return the whole load.
        q.prepare(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, CCO_RELA, VAL_TRAN, "
                                 "NAT_TRAN, COD_TERC, NRO_DOCU, OBS_ERVA) VALUES (1, '2022-01-31 00:00:00', ?, 'N', ?, ?, ?, ?, ?, ?)"));
        for (qint64 i = 0; i < filas; ++i) {
            // Two digits padded with zero: i = 5 gives 510505, and i = 100 gives 510503.
            q.addBindValue(QStringLiteral("5105%1").arg(i % 97, 2, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("CC%1").arg(i % 13));
            q.addBindValue(double(i % 1000) * 1.25);
            q.addBindValue(i % 2 ? QStringLiteral("D") : QStringLiteral("C"));
            q.addBindValue(double(800000000 + i % 500));
            q.addBindValue(QStringLiteral("DOC%1").arg(i % 50));
            q.addBindValue(QStringLiteral("Nómina enero empleado %1").arg(i));
            q.exec();
        }
    }
    db.Commit();
    std::printf("carga de %lld filas: %.1f s\n", static_cast<long long>(filas), reloj.elapsed() / 1000.0);

    TQNmPncorDmr servidor(db, TQNmPncorDmr::SesionFija(1, QStringLiteral("BENCH")));
    SDCOMConnection conexion;
    conexion.SetAppServer(&servidor);
    SClientDataSet ds;
    ds.SetName(QStringLiteral("QryNmNcmov"));
    ds.SetProviderName(QStringLiteral("DtsPNmNcmov"));
    ds.SetRemoteServer(&conexion);
    ds.SQL() << QStringLiteral("SELECT * ") << QStringLiteral("FROM NM_NCMOV") << QStringLiteral("WHERE FEC_PROC = :FECPROC");
    // The name must match the :FECPROC mark in the text above.
    ds.Params().CreateParam(TFieldType::ftDateTime, QStringLiteral("FECPROC")).SetValue(Variant::fromDate(EncodeDate(2022, 1, 31)));

    reloj.restart();
    ds.Open();
    const double apertura = reloj.elapsed() / 1000.0;
    // Taken after Open, so memory used by the load and the opening is already in the baseline.
    const long antes = residenteMaximoKb();
    qint64 vistas = 0, maximo = 0;
    double suma = 0;
    // Fetched once; the loop relies on the reference giving the value of the current row.
    const rtl::TField &valor = ds.FieldByName(QStringLiteral("VAL_TRAN"));
    for (ds.First(); !ds.Eof(); ds.Next()) {
        suma += valor.AsFloat();
        ++vistas;
        maximo = std::max(maximo, ds.RowsHeld());
    }
    // The clock isn't restarted after Open, so the opening is subtracted: 2.5 s in total with 0.5
    // s of opening leave 2.0 s, or 2.00 us per row over a million rows.
    const double recorrido = reloj.elapsed() / 1000.0 - apertura;
    const long despues = residenteMaximoKb();
    std::printf("apertura (cuenta incluida): %.2f s; recorrido de %lld filas: %.2f s (%.2f us por fila); suma %.2f\n",
                apertura, static_cast<long long>(vistas), recorrido, vistas ? recorrido * 1e6 / double(vistas) : 0.0, suma);
    std::printf("filas retenidas como máximo: %lld (ventana %lld); memoria residente máxima: %ld -> %ld KB\n",
                static_cast<long long>(maximo), static_cast<long long>(SClientDataSet::PacketsHeld * ds.PacketRecords()),
                antes, despues);
    // The three conditions go together: a row missing from the load or from the walk breaks the
    // first, holding more rows than the packet window breaks the second, and 64 MiB or more of new
    // peak breaks the third.
    const bool bien = vistas == filas && maximo <= SClientDataSet::PacketsHeld * ds.PacketRecords() &&
                      despues - antes < 64 * 1024;
    return bien ? 0 : 1;
}
