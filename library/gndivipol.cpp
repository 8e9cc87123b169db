/*
 * Resolves the codes of a place into names in two independent ways. LocalQuerys opens four
 * datasets on first use, prepared by the constructor, and then searches them in memory. DiviPol
 * uses none of them: it sends the codes to the server and writes the answers into fields of the
 * caller's dataset. Departments, municipalities and localities come from the one table gn_divip,
 * told apart by which codes are 0, so their names all arrive in nom_mpio.
 */
#include "library/gndivipol.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/remote/sdcomconnection.h"

using namespace rtl;
using F = TFieldType;

namespace {

const QString NoExiste = QStringLiteral("NO EXISTE");

void preparar(SClientDataSet &pQry, const QString &pStNombre, const QString &pStSql, const QString &pStFiltro)
{
    pQry.SetName(pStNombre);
    pQry.SetCompany(0);
    pQry.SetSAuditFields(false);
    pQry.SetCommandText(pStSql);
    pQry.SetFilter(pStFiltro);
    // The filter stays on once the dataset is open, so the searches in LocalQuerys work on the
    // filtered rows.
    pQry.SetFiltered(true);
}

QString buscar(SClientDataSet &pQry, const QString &pStClaves, const QList<Variant> &pValores)
{
    // The values must come in the order of the names in pStClaves, one for each, because they are
    // matched by position.
    if (!pQry.Locate(pStClaves, Variant(pValores)))
        return NoExiste;
    return pQry.FieldByName(QStringLiteral("nom_mpio")).AsString();
}

} // namespace

TGnDivipol::TGnDivipol()
{
    preparar(QryPais, QStringLiteral("QryPais"), QStringLiteral("select * from gn_paise"), QStringLiteral("cod_pais > 0"));
    QryPais.AddField({QStringLiteral("cod_pais"), F::ftSmallint, 0, false, QStringLiteral("Pais")});
    QryPais.AddField({QStringLiteral("nom_pais"), F::ftString, 40, false, QStringLiteral("Nombre Pais")});
    QryPais.AddField({QStringLiteral("abr_pais"), F::ftString, 8});
    QryPais.AddField({QStringLiteral("ind_pais"), F::ftInteger});
    QryPais.AddField({QStringLiteral("cod_mone"), F::ftSmallint});
    QryPais.AddField({QStringLiteral("act_usua"), F::ftString, 8});
    QryPais.AddField({QStringLiteral("act_hora"), F::ftDateTime});
    QryPais.AddField({QStringLiteral("act_esta"), F::ftString, 1});

    // A department is the gn_divip row whose municipality code is 0.
    preparar(QryDpto, QStringLiteral("QryDpto"),
             QStringLiteral("select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0"),
             QStringLiteral("cod_dpto > 0"));
    QryDpto.AddField({QStringLiteral("cod_dpto"), F::ftSmallint});
    QryDpto.AddField({QStringLiteral("nom_mpio"), F::ftString, 30, false, QStringLiteral("Nombre Departamento")});
    QryDpto.AddField({QStringLiteral("cod_pais"), F::ftSmallint});

    // Without cod_loca = 0 the localities of a municipality would come too, and a search by three
    // codes could stop at one of them and return its name.
    preparar(QryMpio, QStringLiteral("QryMpio"),
             QStringLiteral("select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 and cod_loca = 0"),
             QStringLiteral("cod_mpio > 0"));
    QryMpio.AddField({QStringLiteral("cod_pais"), F::ftSmallint});
    QryMpio.AddField({QStringLiteral("cod_dpto"), F::ftSmallint});
    QryMpio.AddField({QStringLiteral("cod_mpio"), F::ftSmallint});
    QryMpio.AddField({QStringLiteral("nom_mpio"), F::ftString, 30});

    preparar(QryLoca, QStringLiteral("QryLoca"),
             QStringLiteral("select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0"),
             QStringLiteral("cod_loca > 0"));
}

void TGnDivipol::LocalQuerys(SDCOMConnection &DComConnection, const Variant &Pais, const Variant &Dpto,
                             const Variant &Mpio, const Variant &Loca, QString &NomPais, QString &NomDpto,
                             QString &NomMpio, QString &NomLoca)
{
    for (SClientDataSet *q : {&QryPais, &QryDpto, &QryMpio, &QryLoca}) {
        // If an Open fails, the datasets opened before it stay open, and the next call goes on
        // with the rest.
        if (q->Active())
            continue;
        q->SetRemoteServer(&DComConnection);
        q->SetProviderName(QStringLiteral("DtsPTemporal"));
        q->Open();
    }
    NomPais = QryPais.Locate(QStringLiteral("cod_pais"), Pais)
                  ? QryPais.FieldByName(QStringLiteral("nom_pais")).AsString()
                  : NoExiste;
    NomDpto = buscar(QryDpto, QStringLiteral("cod_pais;cod_dpto"), {Pais, Dpto});
    NomMpio = buscar(QryMpio, QStringLiteral("cod_pais;cod_dpto;cod_mpio"), {Pais, Dpto, Mpio});
    // Cleared before the null test, so the early return does not hand back the caller's previous
    // text.
    NomLoca.clear();
    if (Loca.isNull())
        return;
    // Code 0 finds no row, since the statement asks for cod_loca > 0, and so keeps the empty name;
    // a code such as 7 without a row becomes NoExiste.
    if (QryLoca.Locate(QStringLiteral("cod_pais;cod_dpto;cod_mpio;cod_loca"), Variant(QList<Variant>{Pais, Dpto, Mpio, Loca})))
        NomLoca = QryLoca.FieldByName(QStringLiteral("nom_mpio")).AsString();
    else if (VarCompare(Loca, Variant(qint32(0))) != std::partial_ordering::equivalent)
        NomLoca = NoExiste;
}

void TGnDivipol::DiviPol(SDCOMConnection &pConexion, TDataSet &pDataset, const QList<Variant> &pValores,
                         const QStringList &pCampos)
{
    QList<Variant> entrada;
    for (const Variant &v : pValores)
        entrada << (v.isNull() ? Variant(qint32(0)) : v);
    // Input codes, answers and error text, in that order. The last two are read back from args
    // after the call.
    QList<Variant> args{Variant(entrada), Variant(QList<Variant>{}), Variant(QString())};
    const Variant resultado = pConexion.Call(QStringLiteral("DiviPol"), args);
    // A result that is not of an integer type counts as a failure, even when its text would read
    // as 0.
    const bool exito = resultado.isInteger() && resultado.toInt64() == 0;
    if (!exito)
        throw Exception(VarToStr(args[2]));
    // Anything other than an array is taken as zero answers, so the first requested field raises.
    const QList<Variant> respuestas = args[1].isArray() ? args[1].toArray() : QList<Variant>{};
    for (int j = 0; j < pCampos.size(); ++j) {
        // Tested inside the loop, so earlier fields are already set when it raises. Answers beyond
        // the last field name are ignored.
        if (j >= respuestas.size())
            throw Exception(T("DiviPol: el servidor devolvió %1 respuestas para %2 campos").arg(respuestas.size()).arg(pCampos.size()));
        pDataset.FieldByName(pCampos[j]).SetAsString(VarToStr(respuestas[j]));
    }
}
