#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

/// Statements that the module sends and the application server accepts: the
/// server runs only texts that match these, so both sides take them from here.
/// Header only, QtCore only: any target takes it from cnm_db_sentencias, without linking cnm_db.
struct TSentencias
{
    /// The two lines of the NM_PNCOR insert of the dataset QryNmPncorIns.
    static constexpr QStringView InsercionPncorColumnas =
        u"INSERT INTO NM_PNCOR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, NUM_PROC, NUM_REGI, TIP_DOCU, TIP_CONC, "
        u"NUM_DOCU, FEC_HAPN, COD_CUEN, CCO_RELA, COD_TERC, DOC_SOPO, NUM_DOCS, NUM_VENC, FEC_EMIS, FEC_VENC, "
        u"VLR_DEBI, VLR_CRED, OBS_ERVA, CON_TABL)";
    static constexpr QStringView InsercionPncorValores =
        u"VALUES (:ACT_USUA, :ACT_HORA, :ACT_ESTA, :COD_EMPR, :NUM_PROC, :NUM_REGI, :TIP_DOCU, :TIP_CONC, "
        u":NUM_DOCU, :FEC_HAPN, :COD_CUEN, :CCO_RELA, :COD_TERC, :DOC_SOPO, :NUM_DOCS, :NUM_VENC, :FEC_EMIS, "
        u":FEC_VENC, :VLR_DEBI, :VLR_CRED, :OBS_ERVA, :CON_TABL)";

    /// One line of NM_PNCOR, as the generator sends it to EjecutarSQL.
    static constexpr QStringView InsercionPncor =
        u" INSERT INTO NM_PNCOR "
        u"  (ACT_USUA ,ACT_HORA ,ACT_ESTA ,COD_EMPR, NUM_PROC ,NUM_REGI ,TIP_DOCU ,TIP_CONC "
        u"   ,NUM_DOCU ,FEC_HAPN ,COD_CUEN ,CCO_RELA, COD_TERC ,DOC_SOPO ,NUM_DOCS ,NUM_VENC "
        u"   ,FEC_EMIS ,FEC_VENC ,VLR_DEBI ,VLR_CRED, OBS_ERVA ,CON_TABL) VALUES ("
        u"   :ACT_USUA ,:ACT_HORA ,:ACT_ESTA ,:COD_EMPR, :NUM_PROC ,:NUM_REGI ,:TIP_DOCU ,:TIP_CONC, "
        u"   :NUM_DOCU ,:FEC_HAPN ,:COD_CUEN ,:CCO_RELA, :COD_TERC ,:DOC_SOPO ,:NUM_DOCS ,:NUM_VENC, "
        u"   :FEC_EMIS ,:FEC_VENC ,:VLR_DEBI ,:VLR_CRED, :OBS_ERVA ,:CON_TABL)";

    /// The error log of a session (detail, then header) and a process
    /// registration, deleted through EjecutarSQL.
    static constexpr QStringView BorradoDetalleLog =
        u" DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    "
        u"AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) "
        u"= UPPER(RTRIM(:PST_COD_PROG))) ";
    static constexpr QStringView BorradoLog =
        u" DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    "
        u"AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) "
        u"= UPPER(RTRIM(:PST_COD_PROG))) ";
    static constexpr QStringView BorradoRegistroProc =
        u" DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) "
        u"AND        (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER "
        u"(:PST_COD_PROG)) ";

    /// The statements EjecutarSQL runs.
    static QStringList Ejecutables()
    {
        return {InsercionPncor.toString(), BorradoDetalleLog.toString(), BorradoLog.toString(),
                BorradoRegistroProc.toString()};
    }
};
