#include "generator/lectorplano.h"

#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/text.h"

#include <QFile>

using rtl::T;

namespace {

bool soloDigitos(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool soloCaracter(QStringView s, QChar c)
{
    for (QChar x : s)
        if (x != c)
            return false;
    return true;
}

bool fechaValida(QStringView s)
{
    // Two-digit day and month, four-digit year, the locale's separator.
    const QChar sep = rtl::FormatSettings().DateSeparator;
    if (s.size() != 10 || s[2] != sep || s[5] != sep)
        return false;
    if (!soloDigitos(s.mid(0, 2)) || !soloDigitos(s.mid(3, 2)) || !soloDigitos(s.mid(6, 4)))
        return false;
    rtl::TDateTime d;
    return rtl::TryEncodeDate(s.mid(6, 4).toInt(), s.mid(3, 2).toInt(), s.mid(0, 2).toInt(), d);
}

} // namespace

TLectorPlano::TLectorPlano(const rtl::TCodePage &codePage) : m_codePage(codePage) {}

void TLectorPlano::problema(qint64 linea, int campo, const QString &mensaje) { m_problemas.append({linea, campo, mensaje}); }

void TLectorPlano::LeerArchivo(const QString &path, bool keepLines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw rtl::EInOutError(T("No se puede leer el archivo %1: %2").arg(path, f.errorString()));
    Leer(f.readAll(), keepLines);
}

void TLectorPlano::Leer(const QByteArray &contenido, bool keepLines)
{
    m_lineas = m_debitos = m_creditos = 0;
    m_problemas.clear();
    m_leidas.clear();
    qsizetype ini = 0;
    while (ini < contenido.size()) {
        qsizetype fin = contenido.indexOf('\n', ini);
        const bool ultima = fin < 0;
        if (ultima)
            fin = contenido.size();
        ++m_lineas;
        QByteArrayView bytes(contenido.constData() + ini, fin - ini);
        if (ultima)
            problema(m_lineas, 0, T("la línea no termina en CR LF"));
        else if (bytes.endsWith('\r'))
            bytes.chop(1);
        else
            problema(m_lineas, 0, T("la línea termina en LF sin CR"));
        if (bytes.contains('\r'))
            problema(m_lineas, 0, T("CR suelto dentro de la línea"));
        const QString texto = m_codePage.decode(bytes);
        if (texto.contains(QChar(QChar::ReplacementCharacter)))
            problema(m_lineas, 0, T("byte no definido en la página de códigos %1").arg(m_codePage.name()));
        revisarLinea(m_lineas, texto, keepLines);
        ini = fin + 1;
    }
}

void TLectorPlano::revisarLinea(qint64 n, const QString &linea, bool keep)
{
    if (linea.size() != TPlanoContable::LongitudLinea) {
        problema(n, 0, T("longitud %1 en lugar de %2").arg(linea.size()).arg(TPlanoContable::LongitudLinea));
        return;
    }
    TLineaPlano leida;
    const auto &campos = TPlanoContable::Campos();
    for (const auto &c : campos)
        leida.campos[c.numero - 1] = TPlanoContable::Campo(linea, c).toString();
    const auto campo = [&](int i) -> const QString & { return leida.campos[i - 1]; };

    if (campo(1) != u"1101")
        problema(n, 1, T("se esperaba 1101"));
    const bool prov = campo(2) == u"PROV";
    if (!prov && campo(2) != u" PAG")
        problema(n, 2, T("se esperaba PROV o PAG"));
    const QString &periodo = campo(3);
    if (!soloDigitos(periodo) || periodo.mid(4, 2).toInt() < 1 || periodo.mid(4, 2).toInt() > 12)
        problema(n, 3, T("periodo inválido"));
    else if (periodo.right(2) != (prov ? u"02" : u"01"))
        problema(n, 3, T("el periodo no corresponde al tipo de concepto"));
    rtl::TDateTime tecleada;
    if (!rtl::TryStrToDate(rtl::Trim(campo(4)), tecleada))
        problema(n, 4, T("fecha de proceso inválida"));
    const QString fecha = campo(9).left(10);
    const bool fechaBuena = fechaValida(fecha);
    if (!fechaBuena || !soloCaracter(QStringView(campo(9)).mid(10), u' '))
        problema(n, 9, T("fecha inválida"));
    if (campo(10) != u"1 ")
        problema(n, 10, T("se esperaba 1"));
    for (int i : {12, 13})
        if (campo(i) != fecha)
            problema(n, i, T("la fecha no coincide con la del campo 9"));
    if (!periodo.isEmpty() && fechaBuena && periodo.left(6) != fecha.mid(6, 4) + fecha.mid(3, 2))
        problema(n, 3, T("el periodo no corresponde a la fecha"));
    for (const auto &c : campos) {
        if (c.nombre != u"filler")
            continue;
        if (!soloCaracter(campo(c.numero), c.ceros ? u'0' : u' '))
            problema(n, c.numero, c.ceros ? T("relleno de ceros alterado") : T("relleno de blancos alterado"));
    }
    for (int i : {24, 25}) {
        if (!soloDigitos(campo(i)))
            problema(n, i, T("valor no numérico"));
    }
    leida.debito = campo(24).toLongLong();
    leida.credito = campo(25).toLongLong();
    if (leida.debito != 0 && leida.credito != 0)
        problema(n, 24, T("débito y crédito en la misma línea"));
    if (!campo(26).endsWith(fecha))
        problema(n, 26, T("la observación no termina con la fecha"));
    leida.cuenta = rtl::TrimRight(campo(5));
    m_debitos += leida.debito;
    m_creditos += leida.credito;
    if (keep)
        m_leidas.append(std::move(leida));
}
