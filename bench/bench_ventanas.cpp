// Cost per record of the process information window in a generator-like loop:
// without a view, with the terminal view on a non-terminal (silent) and on a
// pseudo-terminal (redrawn at its normal rate).
//   bench_ventanas [records]   (1,000,000 by default)
// The selection's grid over movements served in process from an SQLite file:
// from its last page back to the top, in one jump and page by page. Exits 1
// when a way back takes 1 s or more a 200,000 rows (10 s at 2,000,000).
//   bench_ventanas grilla [rows...]   (200,000 and 2,000,000 by default)

#include "db/bdesquema.h"
#include "framework/controles.h"
#include "platform/core/datetime.h"
#include "platform/remote/sclientdataset.h"
#include "platform/remote/sdcomconnection.h"
#include "platform/sql/sdatabase.h"
#include "server/qnmpncordmr.h"
#include "windows/frminfop50.h"
#include "windows/vistaterminalinfop50.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The clock runs from Inicializar to Finalizar and includes building each text, so the figure
// without a view is the base to subtract from the others. The total is divided by pInRegistros
// even if ContinuarProceso stops the loop early, and it must be at least 1, which main checks.
double NanosegundosPorRegistro(IVistaInfoP50 *pVista, int pInRegistros)
{
    TFrmInfoP50 frm;
    frm.AsignarVista(pVista);
    QElapsedTimer reloj;
    reloj.start();
    frm.Inicializar(pInRegistros, true);
    frm.MensajeDelProceso(QStringLiteral("Generando Plano Contable..."));
    const QString cuenta = QStringLiteral("Cuenta Contable ");
    for (int i = 0; i < pInRegistros && frm.ContinuarProceso(); ++i) {
        // The account cycles through 1000 values: record 0 gives 510500, record 999 gives 511499
        // and record 1000 gives 510500 again, so the text changes from one record to the next.
        frm.EmpleadoActual(1, cuenta + QString::number(510500 + i % 1000));
        frm.EmpleadoActualTerminado();
    }
    frm.Finalizar();
    return double(reloj.nsecsElapsed()) / pInRegistros;
}

constexpr int FilasPorPagina = 30;

// Every cell of the page that starts at `pInPrimera`, as the grid's view asks for them.
qint64 LeerPagina(const TDBGrid &pGrilla, int pInPrimera)
{
    qint64 largo = 0;
    // The end is cut to the grid's rows, so a table of 10 rows reads rows 0 to 9 and an empty one
    // reads none.
    for (int f = pInPrimera; f < std::min(pInPrimera + FilasPorPagina, pGrilla.Filas()); ++f)
        for (int c = 0; c < pGrilla.Columns.size(); ++c)
            largo += pGrilla.Texto(f, c).size();
    // The summed text length gives the reads a result that the caller can print.
    return largo;
}

bool Grilla(qint64 pInFilas)
{
    // Declared before the database so that it is destroyed after it: the directory is removed once
    // the objects using its file are gone.
    QTemporaryDir carpeta;
    rtl::SConnectionSettings ajustes;
    ajustes.Database = carpeta.filePath(QStringLiteral("grilla.db"));
    rtl::SDatabase db(ajustes);
    db.Open();
    QSqlDatabase c = db.Connection();
    TBdEsquema::Crear(c);
    QSqlQuery q(c);
    // The series runs from 0 to pInFilas - 1, one row per number: for 200,000 rows the bound is
    // 199,999. All rows carry the same date, the one the query below asks for.
    q.exec(QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CUEN, TIP_CONT, CCO_RELA, VAL_TRAN, NAT_TRAN, COD_TERC, "
                          "NRO_DOCU, OBS_ERVA) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "SELECT 1, '2022-01-31 00:00:00', '5105' || (i % 97), 'N', 'CC' || (i % 13), (i % 1000) * 1.25, "
                          "CASE i % 2 WHEN 1 THEN 'D' ELSE 'C' END, 800000000 + i % 500, 'DOC' || (i % 50), "
                          "'Nómina enero empleado ' || i FROM n")
               .arg(pInFilas - 1));

    // The objects are linked by plain pointers, server to connection to data set to grid, so each
    // is declared after the one it points to and is destroyed before it.
    TQNmPncorDmr servidor(db, TQNmPncorDmr::SesionFija(1, QStringLiteral("BENCH")));
    rtl::SDCOMConnection conexion;
    conexion.SetAppServer(&servidor);
    rtl::SClientDataSet ds;
    ds.SetName(QStringLiteral("QryNmNcmov"));
    ds.SetProviderName(QStringLiteral("DtsPNmNcmov"));
    ds.SetRemoteServer(&conexion);
    ds.SQL() << QStringLiteral("SELECT * FROM NM_NCMOV") << QStringLiteral("WHERE FEC_PROC = :FECPROC");
    ds.Params().CreateParam(rtl::TFieldType::ftDateTime, QStringLiteral("FECPROC")).SetValue(rtl::Variant::fromDate(rtl::EncodeDate(2022, 1, 31)));
    TDBGrid grilla;
    grilla.DataSet = &ds;
    grilla.Columns = {{QStringLiteral("COD_CUEN"), 0, {}}, {QStringLiteral("NAT_TRAN"), 0, {}}, {QStringLiteral("VAL_TRAN"), 0, {}},
                      {QStringLiteral("OBS_ERVA"), 0, {}}};

    QElapsedTimer reloj;
    reloj.start();
    ds.Open();
    // The first row of the last full page: 199,970 for 200,000 rows, or 0 when the table has fewer
    // than 30.
    const int ultima = std::max(0, grilla.Filas() - FilasPorPagina);
    LeerPagina(grilla, 0);
    // Opening counts the query, the row count and the first page on screen, not the open alone.
    // The clock gives whole milliseconds, so smaller costs show as 0.
    const double apertura = reloj.elapsed() / 1000.0;
    reloj.restart();
    LeerPagina(grilla, ultima);
    const double alFinal = reloj.elapsed() / 1000.0;
    reloj.restart();
    LeerPagina(grilla, 0);
    const double salto = reloj.elapsed() / 1000.0;
    // Column 3 is OBS_ERVA, and its text ends in the series number, so this proves that the jump
    // brought back the first inserted row and not just some page.
    const bool primera = grilla.Texto(0, 3) == QStringLiteral("Nómina enero empleado 0");

    // Returns to the end before the clock restarts, so that the page by page way starts from the
    // same place as the jump.
    LeerPagina(grilla, ultima);
    reloj.restart();
    qint64 largo = 0;
    // Stops above 0 because the top page is read apart. From 199,970 the last step here is row 20,
    // and the page at 0 then reads rows 20 to 29 a second time.
    for (int p = ultima; p > 0; p -= FilasPorPagina)
        largo += LeerPagina(grilla, p);
    largo += LeerPagina(grilla, 0);
    const double paginas = reloj.elapsed() / 1000.0;

    // Up to 200,000 rows the limit stays at 1 s; above that it grows with the rows, so 400,000 get
    // 2 s.
    const double tope = pInFilas <= 200000 ? 1.0 : 10.0 * double(pInFilas) / 2000000;
    // Only the two ways back are held to the limit; opening and going to the end are just printed.
    // The row count also has to match, so a short load cannot pass.
    const bool bien = grilla.Filas() == pInFilas && primera && salto < tope && paginas < tope;
    std::printf("grilla de %lld filas: apertura %.3f s; a la última página %.3f s; de vuelta arriba de un salto %.3f s, "
                "página a página %.3f s (%lld caracteres); tope %.1f s: %s\n",
                static_cast<long long>(pInFilas), apertura, alFinal, salto, paginas, static_cast<long long>(largo), tope,
                bien ? "dentro" : "FUERA");
    return bien;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("grilla")) {
        // Made only for this mode, which opens a database through Qt's driver plugins.
        QCoreApplication app(argc, argv);
        QList<qint64> tamanos;
        // Text that is not a number becomes 0 here and is refused by the check on n below.
        for (int i = 2; i < argc; ++i)
            tamanos << std::atoll(argv[i]);
        if (tamanos.isEmpty())
            tamanos = {200000, 2000000};
        bool bien = true;
        for (qint64 n : tamanos) {
            if (n < 1) {
                std::fprintf(stderr, "uso: bench_ventanas grilla [filas >= 1 ...]\n");
                return 2;
            }
            // Grilla goes first in the condition, so a size that fails does not keep the following
            // ones from being measured.
            bien = Grilla(n) && bien;
        }
        return bien ? 0 : 1;
    }
    const int registros = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (registros < 1) {
        std::fprintf(stderr, "uso: bench_ventanas [registros >= 1]\n");
        return 2;
    }
    std::printf("registros: %d\n", registros);
    std::printf("sin vista:                 %8.1f ns/registro\n", NanosegundosPorRegistro(nullptr, registros));

    const int nulo = ::open("/dev/null", O_WRONLY);
    {
        // The inner block destroys the view before its descriptor is closed.
        TVistaTerminalInfoP50 silenciosa(nulo);
        std::printf("terminal, sin terminal:    %8.1f ns/registro\n", NanosegundosPorRegistro(&silenciosa, registros));
    }
    ::close(nulo);

    // Without a pseudo-terminal this last measurement is left out and the exit code is still 0.
    const int maestro = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (maestro >= 0 && ::grantpt(maestro) == 0 && ::unlockpt(maestro) == 0) {
        const int esclavo = ::open(::ptsname(maestro), O_RDWR | O_NOCTTY);
        {
            TVistaTerminalInfoP50 enTerminal(esclavo);
            std::printf("terminal, en terminal:     %8.1f ns/registro\n", NanosegundosPorRegistro(&enTerminal, registros));
        }
        ::close(esclavo);
        ::close(maestro);
    }
    return 0;
}
