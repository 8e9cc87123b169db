/*
 * Checks a flat accounting file against the layout in TPlanoContable, totalling debits and credits
 * and gathering problems instead of stopping at the first. Bytes go from Agregar to acumular,
 * which holds the pending line across blocks; at each LF cerrarLinea drops the CR, decodes the
 * line and hands it to revisarLinea for the field checks. Iniciar must come before the first block
 * and Terminar after the last, since a final line without LF is closed only there; Leer and
 * LeerArchivo make these calls themselves. Bad content becomes a problem with its line number,
 * while a file that cannot be opened or read raises rtl::EInOutError.
 */
#include "generator/lectorplano.h"

#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/exception.h"
#include "platform/core/formatsettings.h"
#include "platform/core/text.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>

using rtl::T;

namespace {

constexpr qsizetype BloqueLectura = 64 * 1024;

bool soloDigitos(QStringView s)
{
    // An empty text is no number. The loop admits ASCII digits only, so signs, blanks and digits
    // of other scripts fail before any conversion to a number.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// An empty text passes, so a caller may hand over the rest of a field when nothing is left in it.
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
    // The size is tested first because it keeps both separator positions inside the text.
    if (s.size() != 10 || s[2] != sep || s[5] != sep)
        return false;
    if (!soloDigitos(s.mid(0, 2)) || !soloDigitos(s.mid(3, 2)) || !soloDigitos(s.mid(6, 4)))
        return false;
    rtl::TDateTime d;
    // Digits in the right places may still be no date: 31/02/2024, with / as separator, gets this
    // far and is refused here.
    return rtl::TryEncodeDate(s.mid(6, 4).toInt(), s.mid(3, 2).toInt(), s.mid(0, 2).toInt(), d);
}

// A field that has the same value on every line, as the writer brings it to its width.
const QString &textoFijo(TCampo c)
{
    // Built on the first call and reused. Slots are filled by numero - 1 but read by TCampo, so an
    // enumerator's value must be its field's number less one.
    static const auto textos = [] {
        std::array<QString, TPlanoContable::NumeroCampos> t;
        for (const TCampoPlano &campo : TPlanoContable::Campos())
            if (!campo.fijo.isNull())
                t[size_t(campo.numero - 1)] = TPlanoContable::Ajustar(campo, campo.fijo);
        return t;
    }();
    return textos[size_t(c)];
}

} // namespace

TLectorPlano::TLectorPlano(const rtl::TCodePage &codePage) : m_codePage(codePage) {}

void TLectorPlano::problema(qint64 linea, int campo, const QString &mensaje)
{
    // The count goes on once the list is full, so it can exceed the list's size. Field 0 stands
    // for the line as a whole.
    ++m_totalProblemas;
    if (m_problemas.size() < MaxProblemas)
        m_problemas.append({linea, campo, mensaje});
}

void TLectorPlano::Iniciar(bool keepLines)
{
    m_keep = keepLines;
    m_lineas = m_debitos = m_creditos = 0;
    m_desbordeDebitos = m_desbordeCreditos = false;
    m_totalProblemas = 0;
    m_problemas.clear();
    m_leidas.clear();
    m_linea.clear();
    m_largo = 0;
    m_terminaEnCR = false;
}

void TLectorPlano::Agregar(QByteArrayView bloque)
{
    const char *p = bloque.data();
    const char *const fin = p + bloque.size();
    while (p < fin) {
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(fin - p)));
        // Without an LF the piece stays pending and the next block continues it: "AB" followed by
        // "C\r\n" closes one line, "ABC\r".
        acumular(p, (lf ? lf : fin) - p);
        if (!lf)
            return;
        cerrarLinea(true);
        p = lf + 1;
    }
}

void TLectorPlano::Terminar()
{
    // A file that ends in LF leaves nothing pending, so no empty extra line is counted.
    if (m_largo > 0)
        cerrarLinea(false);
}

void TLectorPlano::Leer(QByteArrayView contenido, bool keepLines)
{
    Iniciar(keepLines);
    Agregar(contenido);
    Terminar();
}

void TLectorPlano::LeerArchivo(const QString &path, bool keepLines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw rtl::EInOutError(T("No se puede leer el archivo %1: %2").arg(path, f.errorString()));
    Iniciar(keepLines);
    QByteArray bloque(BloqueLectura, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(bloque.data(), bloque.size());
        if (n < 0)
            throw rtl::EInOutError(T("No se puede leer el archivo %1: %2").arg(path, f.errorString()));
        if (n == 0)
            break;
        // Only the n bytes just read are passed: after a short read, the rest of the buffer does
        // not belong to this block.
        Agregar(QByteArrayView(bloque.constData(), n));
    }
    Terminar();
}

void TLectorPlano::acumular(const char *p, qsizetype n)
{
    // An LF that opens a block has an empty piece before it. Returning here keeps the CR flag from
    // the previous block, and p[n - 1] would fall outside the piece.
    if (n == 0)
        return;
    m_largo += n;
    m_terminaEnCR = p[n - 1] == '\r';
    // m_largo counts the whole line but at most MaxBytesLinea bytes are stored, so a file without
    // line ends cannot fill the memory.
    const qsizetype cabe = std::min(n, MaxBytesLinea - m_linea.size());
    if (cabe > 0)
        m_linea.append(p, cabe);
}

void TLectorPlano::cerrarLinea(bool conLF)
{
    const qint64 n = ++m_lineas;
    QByteArrayView bytes(m_linea);
    qint64 largo = m_largo;
    // Compared before the CR is discounted. In a cut line the final CR was not stored, so only the
    // length drops and the kept bytes stay as they are.
    const bool entera = largo == bytes.size();
    if (!conLF) {
        problema(n, 0, T("la línea no termina en CR LF"));
    } else if (m_terminaEnCR) {
        --largo;
        if (entera)
            bytes.chop(1);
    } else {
        problema(n, 0, T("la línea termina en LF sin CR"));
    }
    const QString texto = m_codePage.decode(bytes);
    // Only the first of each kind is reported, so a binary line gives at most two of these
    // problems.
    qsizetype control = -1;
    qsizetype indefinido = -1;
    for (qsizetype i = 0; i < texto.size() && (control < 0 || indefinido < 0); ++i) {
        const char16_t c = texto[i].unicode();
        if (control < 0 && rtl::TCodePage::isControl(c))
            control = i;
        else if (indefinido < 0 && c == QChar::ReplacementCharacter)
            indefinido = i;
    }
    if (control >= 0)
        problema(n, 0, T("carácter de control %1 en la posición %2")
                           .arg(rtl::CodigoUnicode(texto[control].unicode()))
                           .arg(control + 1));
    if (indefinido >= 0)
        problema(n, 0, T("byte no definido en la página de códigos %1 en la posición %2").arg(m_codePage.name()).arg(indefinido + 1));
    if (entera)
        revisarLinea(n, texto);
    else // the code page has one byte per character
        problema(n, 0, T("línea demasiado larga: %1 caracteres en lugar de %2").arg(largo).arg(TPlanoContable::LongitudLinea));

    m_linea.resize(0); // keeps its capacity for the next line
    m_largo = 0;
    m_terminaEnCR = false;
}

void TLectorPlano::sumar(qint64 &total, qint64 valor, bool &desbordado, qint64 n, TCampo campo)
{
    // After an overflow the total stays at the largest qint64 and later values are ignored, so the
    // problem appears once, on the line that caused it.
    if (desbordado)
        return;
    if (__builtin_add_overflow(total, valor, &total)) {
        desbordado = true;
        total = std::numeric_limits<qint64>::max();
        problema(n, TPlanoContable::Campo(campo).numero, T("la suma del campo pasa de %1 y no se puede totalizar").arg(TPlanoContable::TextoCentesimos(total)));
    }
}

void TLectorPlano::revisarLinea(qint64 n, const QString &linea)
{
    // Fields are found by position, so a wrong length would shift them. Such a line is counted,
    // but adds nothing to the totals or the kept lines.
    if (linea.size() != TPlanoContable::LongitudLinea) {
        problema(n, 0, (linea.size() > TPlanoContable::LongitudLinea ? T("línea demasiado larga: %1 caracteres en lugar de %2")
                                                                      : T("línea demasiado corta: %1 caracteres en lugar de %2"))
                           .arg(linea.size())
                           .arg(TPlanoContable::LongitudLinea));
        return;
    }
    TLineaPlano leida;
    const auto &campos = TPlanoContable::Campos();
    for (const auto &c : campos)
        leida.campos[size_t(c.numero - 1)] = TPlanoContable::Campo(linea, c).toString();
    const auto campo = [&leida](TCampo c) -> const QString & { return leida.Campo(c); };
    const auto fijo = [](TCampo c) { return TPlanoContable::Campo(c).fijo; };

    if (campo(TCampo::TIP_DOCU) != textoFijo(TCampo::TIP_DOCU))
        problema(n, TCampo::TIP_DOCU, T("se esperaba %1").arg(fijo(TCampo::TIP_DOCU)));
    const bool prov = campo(TCampo::TIP_CONC) == u"PROV";
    if (!prov && campo(TCampo::TIP_CONC) != u" PAG")
        problema(n, TCampo::TIP_CONC, T("se esperaba PROV o PAG"));
    const QString &periodo = campo(TCampo::NUM_DOCU);
    // For 15/03/2024 the period starts with 202403 and ends in 02 on a PROV line; any other
    // concept, even an invalid one, is held to 01.
    if (!soloDigitos(periodo) || periodo.mid(4, 2).toInt() < 1 || periodo.mid(4, 2).toInt() > 12)
        problema(n, TCampo::NUM_DOCU, T("periodo inválido"));
    else if (periodo.right(2) != (prov ? u"02" : u"01"))
        problema(n, TCampo::NUM_DOCU, T("el periodo no corresponde al tipo de concepto"));
    rtl::TDateTime tecleada;
    if (!rtl::TryStrToDate(rtl::Trim(campo(TCampo::FEC_HAPN)), tecleada))
        problema(n, TCampo::FEC_HAPN, T("fecha de proceso inválida"));
    const QString fecha = campo(TCampo::NUM_DOCS).left(10);
    const bool fechaBuena = fechaValida(fecha);
    if (!fechaBuena || !soloCaracter(QStringView(campo(TCampo::NUM_DOCS)).mid(10), u' '))
        problema(n, TCampo::NUM_DOCS, T("fecha inválida"));
    if (campo(TCampo::NUM_VENC) != textoFijo(TCampo::NUM_VENC))
        problema(n, TCampo::NUM_VENC, T("se esperaba %1").arg(fijo(TCampo::NUM_VENC)));
    // The texts are compared even when the first date is invalid, so the same bad date repeated in
    // these fields is reported as invalid only once.
    for (TCampo c : {TCampo::FEC_EMIS, TCampo::FEC_VENC})
        if (campo(c) != fecha)
            problema(n, c, T("la fecha no coincide con la del campo %1").arg(TPlanoContable::Campo(TCampo::NUM_DOCS).numero));
    if (!periodo.isEmpty() && fechaBuena && periodo.left(6) != fecha.mid(6, 4) + fecha.mid(3, 2))
        problema(n, TCampo::NUM_DOCU, T("el periodo no corresponde a la fecha"));
    for (const auto &c : campos) {
        if (!c.relleno)
            continue;
        if (!soloCaracter(TPlanoContable::Campo(linea, c), c.ceros ? u'0' : u' '))
            problema(n, c.numero, c.ceros ? T("relleno de ceros alterado") : T("relleno de blancos alterado"));
    }
    // A value flagged as not a number stays out of the totals.
    const bool debitoNumerico = soloDigitos(campo(TCampo::VLR_DEBI));
    const bool creditoNumerico = soloDigitos(campo(TCampo::VLR_CRED));
    if (!debitoNumerico)
        problema(n, TCampo::VLR_DEBI, T("valor no numérico"));
    if (!creditoNumerico)
        problema(n, TCampo::VLR_CRED, T("valor no numérico"));
    leida.debito = debitoNumerico ? campo(TCampo::VLR_DEBI).toLongLong() : 0;
    leida.credito = creditoNumerico ? campo(TCampo::VLR_CRED).toLongLong() : 0;
    if (leida.debito != 0 && leida.credito != 0)
        problema(n, TCampo::VLR_DEBI, T("débito y crédito en la misma línea"));
    // The date must fill the last ten characters of the field; blanks after it count as a
    // mismatch.
    if (!campo(TCampo::OBS_ERVA).endsWith(fecha))
        problema(n, TCampo::OBS_ERVA, T("la observación no termina con la fecha"));
    leida.cuenta = rtl::TrimRight(campo(TCampo::COD_CUEN));
    sumar(m_debitos, leida.debito, m_desbordeDebitos, n, TCampo::VLR_DEBI);
    sumar(m_creditos, leida.credito, m_desbordeCreditos, n, TCampo::VLR_CRED);
    // Lines with problems in their fields are kept too. The move must stay last, because campo
    // reads from leida.
    if (m_keep)
        m_leidas.append(std::move(leida));
}
