#include "generator/lectoragrupados.h"

#include "generator/eregistro.h"
#include "platform/core/exception.h"
#include "platform/core/text.h"
#include "platform/remote/sclientdataset.h"

using rtl::T;
using rtl::TFieldDef;
using rtl::TFieldType;
using rtl::Variant;

namespace {

// A grouped sum as an amount. A text there is a movement's value that is no number, which SQLite's
// sum would have taken for zero: its line is not written.
double importe(const Variant &pValor)
{
    if (const QString *texto = pValor.textIf())
        throw ERegistro(QStringLiteral("VAL_TRAN"), *texto,
                        T("El valor «%1» de VAL_TRAN no es un importe: un movimiento de la línea no tiene un número").arg(rtl::Escapado(*texto)));
    return pValor.isClear() ? 0.0 : pValor.toDouble();
}

} // namespace

// The fields of the grouped records, looked up once per run.
struct TLectorAgrupados::TCampos
{
    explicit TCampos(rtl::TDataSet &pDs)
        : COD_CUEN(pDs.FieldByName(QStringLiteral("COD_CUEN"))),
          CCO_RELA(pDs.FieldByName(QStringLiteral("CCO_RELA"))),
          COD_TERC(pDs.FieldByName(QStringLiteral("COD_TERC"))),
          NAT_TRAN(pDs.FieldByName(QStringLiteral("NAT_TRAN"))),
          NRO_DOCU(pDs.FieldByName(QStringLiteral("NRO_DOCU"))),
          TIP_CONT(pDs.FieldByName(QStringLiteral("TIP_CONT"))),
          OBS_ERVA(pDs.FieldByName(QStringLiteral("OBS_ERVA"))),
          VAL_TRAN(pDs.FieldByName(QStringLiteral("VAL_TRAN")))
    {
    }
    rtl::TField &COD_CUEN, &CCO_RELA, &COD_TERC, &NAT_TRAN, &NRO_DOCU, &TIP_CONT, &OBS_ERVA, &VAL_TRAN;
};

// A grouped record read through the dataset's fields.
class TLectorAgrupados::TFuenteCampos
{
public:
    const TCampos &c;

    QString Cuenta() const { return c.COD_CUEN.AsString(); }
    void Cuenta(QString &destino) const { destino = Cuenta(); }
    void Leer(TRegistroAgrupado &r) const
    {
        r.TIP_CONT = c.TIP_CONT.AsString();
        r.CCO_RELA = c.CCO_RELA.AsString();
        r.COD_TERC = c.COD_TERC.AsVariant();
        r.NAT_TRAN = c.NAT_TRAN.AsString();
        r.NRO_DOCU = c.NRO_DOCU.AsString();
        r.OBS_ERVA = c.OBS_ERVA.AsString();
        r.VAL_TRAN = importe(c.VAL_TRAN.AsVariant());
    }
};

// A grouped record read straight from the server's compact rows, with what the
// fields would give: texts cut to their field as the fields cut them. A text goes
// into the record's own string, which keeps its room from one row to the next.
class TLectorAgrupados::TFuenteCruda
{
public:
    TFuenteCruda(rtl::SClientDataSet &pDs, const TCampos &pC)
    {
        const std::pair<rtl::TField *, int> campos[] = {{&pC.COD_CUEN, 0}, {&pC.TIP_CONT, 1}, {&pC.CCO_RELA, 2}, {&pC.COD_TERC, 3},
                                                        {&pC.NAT_TRAN, 4}, {&pC.NRO_DOCU, 5}, {&pC.OBS_ERVA, 6}, {&pC.VAL_TRAN, 7}};
        for (const auto &[campo, i] : campos) {
            m_col[i] = pDs.RawColumn(campo->FieldName());
            m_def[i] = campo->Def();
            m_completa = m_completa && m_col[i] >= 0;
        }
    }
    /// False when a field has no column of the cursor: the dataset's fields are read instead.
    bool Completa() const { return m_completa; }
    void Fila(const rtl::TValorCrudo *pValores) { m_v = pValores; }

    QString Cuenta()
    {
        QString c;
        texto(0, c);
        return c;
    }
    void Cuenta(QString &destino) { texto(0, destino); }
    void Leer(TRegistroAgrupado &r)
    {
        texto(1, r.TIP_CONT);
        texto(2, r.CCO_RELA);
        r.COD_TERC = variante(3);
        texto(4, r.NAT_TRAN);
        texto(5, r.NRO_DOCU);
        texto(6, r.OBS_ERVA);
        const rtl::TValorCrudo &v = m_v[m_col[7]];
        r.VAL_TRAN = v.Tipo == Variant::Kind::Double ? v.Numero : v.Tipo == Variant::Kind::Null ? 0.0 : importe(variante(7));
    }

private:
    Variant variante(int i) const
    {
        const rtl::TValorCrudo &v = m_v[m_col[i]];
        Variant crudo;
        switch (v.Tipo) {
        case Variant::Kind::Empty: break;
        case Variant::Kind::Null: crudo = Variant::Null(); break;
        case Variant::Kind::Boolean: crudo = Variant(v.Entero != 0); break;
        case Variant::Kind::Double: crudo = Variant(v.Numero); break;
        case Variant::Kind::Date: crudo = Variant::fromDate(v.Numero); break;
        case Variant::Kind::String: crudo = Variant(QString::fromUtf8(v.Texto)); break;
        default: crudo = Variant(v.Entero); break;
        }
        return rtl::TField::Convert(m_def[i], crudo);
    }

    void texto(int i, QString &destino) const
    {
        const rtl::TValorCrudo &v = m_v[m_col[i]];
        if (v.Tipo == Variant::Kind::Null || v.Tipo == Variant::Kind::Empty) {
            destino.resize(0);
            return;
        }
        if (v.Tipo != Variant::Kind::String) {
            const Variant r = variante(i);
            destino = r.isClear() ? QString() : r.toString();
            return;
        }
        QByteArrayView b = v.Texto;
        if (m_def[i].DataType == TFieldType::ftFixedChar)
            while (!b.isEmpty() && b.back() == ' ')
                b.chop(1);
        // UTF-8 has at least as many bytes as the text has characters: within the width, nothing is cut.
        if (m_def[i].Size > 0 && b.size() > m_def[i].Size) {
            destino = variante(i).toString();
            return;
        }
        if (!rtl::AsignarAscii(destino, b))
            destino = QString::fromUtf8(b);
    }

    int m_col[8] = {};
    TFieldDef m_def[8];
    bool m_completa = true;
    const rtl::TValorCrudo *m_v = nullptr;
};


TLectorAgrupados::TLectorAgrupados(rtl::SClientDataSet &pDs) : m_ds(pDs), m_campos(std::make_unique<TCampos>(pDs)) {}

TLectorAgrupados::~TLectorAgrupados() = default;

template <typename Fuente> void TLectorAgrupados::uno(Fuente &pFuente, TPaso &pPaso)
{
    TRegistroAgrupado &r = m_registro;
    bool conCuenta = false;
    try {
        pFuente.Cuenta(r.COD_CUEN);
        conCuenta = true;
        pPaso.Cuenta(r.COD_CUEN);
        pFuente.Leer(r);
        pPaso.Registro(r);
    } catch (const rtl::EInOutError &) {
        throw; // the file cannot be written: no later line could be
    } catch (const EFallaDeLaCorrida &) {
        throw;
    } catch (const std::exception &e) {
        pPaso.Error(conCuenta ? r.COD_CUEN : QString(), e);
    }
    pPaso.Hecho(r.COD_CUEN);
}

bool TLectorAgrupados::Recorrer(TPaso &pPaso)
{
    // In process the rows come straight from the server's spool; otherwise through the fields.
    TFuenteCruda cruda(m_ds, *m_campos);
    const qint64 total = m_ds.RecordCount();
    qint64 leidas = 0;
    bool seguir = pPaso.Seguir();
    const auto unaCruda = [&](const rtl::TValorCrudo *valores) {
        cruda.Fila(valores);
        uno(cruda, pPaso);
        ++leidas;
        return seguir = leidas >= total || pPaso.Seguir();
    };
    constexpr int Paquete = 1024;
    if (cruda.Completa() && seguir && m_ds.ReadRaw(0, Paquete, unaCruda)) {
        while (seguir && leidas < total && leidas % Paquete == 0)
            m_ds.ReadRaw(leidas, Paquete, unaCruda);
        return leidas >= total;
    }
    if (!seguir)
        return total == 0;
    TFuenteCampos campos{*m_campos};
    m_ds.First();
    for (bool primera = true; !m_ds.Eof() && (primera || pPaso.Seguir()); primera = false) {
        uno(campos, pPaso);
        m_ds.Next();
    }
    return m_ds.Eof();
}
