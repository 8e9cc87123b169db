#pragma once

#include "db/sentenciaagrupada.h"

#include <QByteArray>
#include <QString>

namespace bench {

// The benchmark's movements. Keep their distribution when changing anything here, and raise
// VersionDatos so that the databases kept from earlier runs are made again.

constexpr int VersionDatos = 2;
constexpr int Grupos = 300000; // distinct accounting lines the movements fall into, at 1M and above
constexpr const char *FechaBd = "2022-03-31 00:00:00";
constexpr const char *FechaForma = "31/03/2022";

/// The statement the server runs for a selection of company 1 by date only, with `?` for the date.
inline QByteArray SentenciaAgrupada() { return TSentenciaAgrupada::Texto(QStringLiteral("COD_EMPR = 1 AND FEC_PROC = ?")).toUtf8(); }

/// Numbers 0 to %1 as column N, one dialect each.
constexpr const char *SerieSqlite = "(WITH RECURSIVE R(N) AS (SELECT 0 UNION ALL SELECT N + 1 FROM R WHERE N < %1) SELECT N FROM R) AS T";
constexpr const char *SeriePostgres = "(SELECT N::bigint AS N FROM generate_series(0, %1) AS G(N)) AS T";

/// The company `generar` runs for when no --empresa is given.
constexpr const char *InsercionEmpresa =
    "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (1, 'CORVENA', 'CORVENA BENCHMARK', 900123456)";

/// The insert of pInMovimientos movements of FechaBd; pStSerie is the dialect's number series.
inline QString SentenciaInsercion(const QString &pStSerie, qint64 pInMovimientos)
{
    // K picks the line; its mixed-radix digits give account, cost centre and third party.
    return QStringLiteral("INSERT INTO NM_NCMOV (COD_EMPR, FEC_PROC, COD_CONT, COD_IPRO, CAM_RELA, COD_CONC, COD_CUEN, TIP_CONT, "
                          "CCO_RELA, TIP_REGI, VAL_TRAN, NAT_TRAN, COD_CCOS, COD_TERC, NRO_DOCU, FEC_DOCU, EST_MOVI, OBS_ERVA) "
                          "SELECT 1, '2022-03-31 00:00:00', 1, 1, 'EMP' || (N % 5000), N % 300, '5105' || (K % 97), "
                          "CASE WHEN K % 3 = 0 THEN 'P' ELSE 'N' END, 'CC' || (K / 97 % 50), 'NM', 1 + (N % 100000) / 100.0, "
                          "CASE WHEN K % 2 = 0 THEN 'D' ELSE 'C' END, K % 50, 800000000 + (K / 4850 % 62), "
                          "CASE WHEN K % 5 = 0 THEN NULL ELSE 'NQ' || (K % 7) END, '2022-03-31 00:00:00', 'A', "
                          "'NOMINA MARZO ' || (K % 11) FROM (SELECT N, (N * 2654435761) % ")
        .append(QString::number(Grupos))
        .append(QStringLiteral(" AS K FROM "))
        .append(pStSerie.arg(pInMovimientos - 1))
        .append(QStringLiteral(") AS S"));
}

} // namespace bench
