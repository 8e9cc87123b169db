// Forward walk of a provider dataset over many rows: time per row, rows held
// at the peak and growth of the process's resident memory. Exits 1 when the
// rows held exceed the packet window or memory grows with the row count.
//   bench_sclientdataset [rows]   (1,000,000 by default)

#include "platform/remote/iappserver.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"

#include <QElapsedTimer>
#include <QString>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

using namespace rtl;

namespace {

// Rows made on request, shaped like the movements of one process date.
class CursorGenerado : public IProviderCursor
{
public:
    explicit CursorGenerado(qint64 total) : m_total(total) {}

    // The order of these fields is the order of the values in each row of FetchRows; a field added
    // here needs its value there, in the same place.
    QList<TFieldDef> FieldDefs() const override
    {
        return {{QStringLiteral("COD_CUEN"), TFieldType::ftFixedChar, 30},
                {QStringLiteral("CCO_RELA"), TFieldType::ftFixedChar, 30},
                {QStringLiteral("COD_TERC"), TFieldType::ftFloat},
                {QStringLiteral("NAT_TRAN"), TFieldType::ftFixedChar, 1},
                {QStringLiteral("VAL_TRAN"), TFieldType::ftFloat},
                {QStringLiteral("OBS_ERVA"), TFieldType::ftString, 250}};
    }
    qint64 RecordCount() const override { return m_total; }
    // Rows count from 0 and depend only on their index, so asking again for a row gives the same
    // values. The range is cut at the total: with 10 rows, firstRow 8 and maxRows 5 give rows 8
    // and 9, and a start past the end gives an empty list. Nothing is stored here, so the cursor
    // itself doesn't grow with the total.
    QList<QList<Variant>> FetchRows(qint64 firstRow, int maxRows) override
    {
        QList<QList<Variant>> r;
        for (qint64 i = firstRow; i < std::min(m_total, firstRow + maxRows); ++i)
            r << QList<Variant>{QString::number(510500 + i % 1000), QStringLiteral("CC%1").arg(i % 40),
                                double(800000000 + i % 5000), (i % 2) ? QStringLiteral("D") : QStringLiteral("C"),
                                double(i % 100000) / 100, QStringLiteral("Movimiento de nómina %1").arg(i)};
        return r;
    }

private:
    qint64 m_total;
};

// Stands in for the application server without a database. Whatever provider, text or parameters
// are asked for, each opening gets a new cursor over the same total.
class ServidorGenerado : public IAppServer
{
public:
    explicit ServidorGenerado(qint64 total) : m_total(total) {}
    std::unique_ptr<IProviderCursor> OpenProvider(const QString &, const QString &, const TParams &, const TLatido &) override
    {
        return std::make_unique<CursorGenerado>(m_total);
    }
    Variant Call(const QString &, QList<Variant> &) override { return Variant(); }

private:
    qint64 m_total;
};

// This is the highest resident size so far, in KiB on Linux, and it never goes down. A difference
// of two readings therefore shows only growth beyond the earlier peak.
long residenteKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 filas = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // Text that isn't a number reads as 0 and ends here too. The time per row below divides by the
    // rows walked.
    if (filas < 1) {
        std::fprintf(stderr, "uso: bench_sclientdataset [filas >= 1]\n");
        return 2;
    }
    // Declared before the connection and the dataset, so it is destroyed after both; the
    // connection is given only its address.
    ServidorGenerado servidor(filas);
    SDCOMConnection conexion;
    conexion.SetAppServer(&servidor);
    SClientDataSet ds;
    ds.SetProviderName(QStringLiteral("DtsPMovAgrupado"));
    ds.SetRemoteServer(&conexion);

    // Read before Open, so what opening the dataset takes counts as growth, and so does its time.
    const long antesKb = residenteKb();
    QElapsedTimer reloj;
    reloj.start();
    ds.Open();
    // Looked up once, outside the loop, so the search by name isn't part of the time per row. The
    // loop relies on both references following the current row.
    const TField &valor = ds.FieldByName(QStringLiteral("VAL_TRAN"));
    const TField &cuenta = ds.FieldByName(QStringLiteral("COD_CUEN"));
    double suma = 0;
    qint64 largo = 0, pico = 0, vistas = 0;
    for (; !ds.Eof(); ds.Next()) {
        // The sum and the length are printed at the end, which gives the two reads a visible
        // result.
        suma += valor.AsFloat();
        largo += cuenta.AsString().size();
        // Sampled at each row, since a reading after the walk would miss a peak in the middle.
        pico = std::max(pico, ds.RowsHeld());
        ++vistas;
    }
    const double ns = double(reloj.nsecsElapsed()) / double(vistas);
    const long crecimientoKb = residenteKb() - antesKb;
    // The most rows the dataset may hold: packets kept times rows per packet. With 3 packets of
    // 100 rows, a peak of 301 would fail.
    const qint64 ventana = qint64(SClientDataSet::PacketsHeld) * ds.PacketRecords();

    std::printf("filas: %lld (suma %.2f, %lld caracteres)\n", static_cast<long long>(vistas), suma,
                static_cast<long long>(largo));
    std::printf("tiempo:            %8.1f ns/fila\n", ns);
    std::printf("filas retenidas:   %8lld como máximo (ventana %lld)\n", static_cast<long long>(pico),
                static_cast<long long>(ventana));
    std::printf("memoria residente: %8ld KiB de crecimiento\n", crecimientoKb);

    // A window of a few thousand rows needs a few MiB; 64 MiB leaves room for the allocator.
    const bool bien = vistas == filas && pico <= ventana && crecimientoKb < 64 * 1024;
    // The verdict also needs as many rows walked as were asked for, so a walk that ends early
    // can't pass for its low memory.
    std::printf("%s\n", bien ? "dentro de los límites" : "FUERA DE LOS LÍMITES");
    return bien ? 0 : 1;
}
