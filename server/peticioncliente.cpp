/*
 * Recognises a client's statement as one of a fixed set of queries, and builds the SQL to run from
 * what was recognised rather than from the client's text. Reconocer picks the grammar by provider,
 * cuts the text into tokens with leer and walks them with TLector, keeping a class and a list of
 * conditions whose columns come from ColumnasMovimientos and whose values are converted to the
 * column's type. Sentencia then writes the statement again with those values bound as parameters,
 * putting the session's company before the conditions on NM_NCMOV and NM_PNCOR. Text that does not
 * fit ends in an EDatabaseError raised through rechazar.
 */
#include "server/peticioncliente.h"

#include "db/sentenciaagrupada.h"
#include "platform/core/datetime.h"
#include "platform/core/numbertext.h"
#include "platform/core/text.h"
#include "platform/data/databaseerror.h"

#include <QDateTime>

#include <cmath>
#include <limits>

using namespace rtl;

namespace {

// Being noreturn, it can close a function that returns a value, as at the end of Sentencia.
// Reconocer catches what is raised inside its try block and puts its own heading before the
// message.
[[noreturn]] void rechazar(const QString &pStMotivo) { throw EDatabaseError(pStMotivo); }

// The unit both sides of a comparison are reduced to: two texts that differ in blanks or in the
// case of their words give equal types and texts, and differ only in `inicio`.
struct TToken
{
    // Fin closes each list that leer returns, so code that stops on it needs no check of the
    // list's size.
    enum class Tipo { Palabra, Numero, Texto, Parametro, Simbolo, Fin };
    Tipo tipo;
    QString texto; ///< words and parameters in capitals; a text's value without its quotes
    // Counted from 0; the messages add 1 for the reader.
    qsizetype inicio;
};

// ASCII letters only, on purpose narrower than QChar::isLetter: an accented letter outside quotes
// starts no name and is refused by leer.
bool esInicioDeNombre(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool esDeNombre(QChar c) { return esInicioDeNombre(c) || (c >= u'0' && c <= u'9'); }
bool esDigito(QChar c) { return c >= u'0' && c <= u'9'; }

// Only what the module's statements are made of: anything else (comments, quoted
// names, other quotes) ends the reading, as no statement of the module has it.
QList<TToken> leer(const QString &s)
{
    QList<TToken> r;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Tells a negative literal from a minus between operands: in `VAL_TRAN > -5` the last token is
    // a comparison, so -5 is one number; in `5 -3` it is not, and the minus is refused.
    const auto operadorAntes = [&r] {
        return !r.isEmpty() && r.last().tipo == TToken::Tipo::Simbolo &&
               (r.last().texto == u"=" || r.last().texto == u"<>" || r.last().texto == u"<" || r.last().texto == u"<=" ||
                r.last().texto == u">" || r.last().texto == u">=");
    };
    while (i < n) {
        const QChar c = s.at(i);
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            ++i;
        } else if (esInicioDeNombre(c)) {
            qsizetype f = i;
            while (f < n && esDeNombre(s.at(f)))
                ++f;
            // Capitals let keywords and columns be compared exactly afterwards, however the client
            // wrote them.
            r.push_back({TToken::Tipo::Palabra, s.mid(i, f - i).toUpper(), i});
            i = f;
        } else if (c == u':' && i + 1 < n && esInicioDeNombre(s.at(i + 1))) {
            qsizetype f = i + 1;
            while (f < n && esDeNombre(s.at(f)))
                ++f;
            // The colon is left out of the text: `:emp` becomes EMP, while `inicio` still points
            // at the colon.
            r.push_back({TToken::Tipo::Parametro, s.mid(i + 1, f - i - 1).toUpper(), i});
            i = f;
        } else if (esDigito(c) || (c == u'-' && i + 1 < n && esDigito(s.at(i + 1)) && operadorAntes())) {
            qsizetype f = i + 1;
            while (f < n && (esDigito(s.at(f)) || s.at(f) == u'.'))
                ++f;
            if (f < n && (s.at(f) == u'e' || s.at(f) == u'E')) {
                // `g` looks ahead without moving `f`, so the exponent is taken only when a digit
                // follows: 1e-5 is one number, while 1e gives the number 1 and then the word E.
                qsizetype g = f + 1;
                if (g < n && (s.at(g) == u'+' || s.at(g) == u'-'))
                    ++g;
                if (g < n && esDigito(s.at(g))) {
                    f = g;
                    while (f < n && esDigito(s.at(f)))
                        ++f;
                }
            }
            r.push_back({TToken::Tipo::Numero, s.mid(i, f - i), i});
            i = f;
        } else if (c == u'\'') {
            QString valor;
            qsizetype k = i + 1;
            for (;; ++k) {
                // Tested before each character is read, as a text without its closing quote would
                // otherwise run past the end.
                if (k >= n)
                    rechazar(T("texto entre comillas sin cerrar (empieza en la posición %1)").arg(i + 1));
                if (s.at(k) == u'\'') {
                    // A doubled quote stands for one inside the text: 'a''b' gives a'b. The extra
                    // step of `k` keeps the second quote from closing the text.
                    if (k + 1 < n && s.at(k + 1) == u'\'') {
                        valor += u'\'';
                        ++k;
                        continue;
                    }
                    break;
                }
                valor += s.at(k);
            }
            r.push_back({TToken::Tipo::Texto, valor, i});
            // `k` rests on the closing quote, so reading goes on after it.
            i = k + 1;
        } else if ((c == u'<' || c == u'>') && i + 1 < n && (s.at(i + 1) == u'=' || (c == u'<' && s.at(i + 1) == u'>'))) {
            // Two-character operators are tried before the single ones; otherwise `<=` would come
            // out as `<` and `=`, and match no operator.
            r.push_back({TToken::Tipo::Simbolo, s.mid(i, 2), i});
            i += 2;
        } else if (c == u'*' || c == u',' || c == u'(' || c == u')' || c == u'=' || c == u'<' || c == u'>') {
            r.push_back({TToken::Tipo::Simbolo, QString(c), i});
            ++i;
        } else {
            // A character that cannot be printed is shown by its code, for example U+001B, so that
            // the message stays readable.
            const QString visible = c.isPrint() ? QString(c) : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
            rechazar(T("la consulta tiene «%1» en la posición %2, que ninguna consulta del módulo lleva").arg(visible).arg(i + 1));
        }
    }
    r.push_back({TToken::Tipo::Fin, QString(), n});
    return r;
}

// The kinds a value is checked against. Entero means 16 bits: valorDe and literalDe refuse
// whatever falls outside -32768 to 32767.
enum class TClaseColumna { Entero, Real, Texto, Fecha };

// Nombre must be in capitals, since it is compared exactly with words that leer has already raised
// to capitals.
struct TColumna
{
    const char16_t *Nombre;
    TClaseColumna Clase;
};

// NM_NCMOV as the schema makes it.
constexpr TColumna ColumnasMovimientos[] = {
    {u"COD_EMPR", TClaseColumna::Entero}, {u"FEC_PROC", TClaseColumna::Fecha}, {u"COD_CONT", TClaseColumna::Entero},
    {u"COD_IPRO", TClaseColumna::Entero}, {u"CAM_RELA", TClaseColumna::Texto}, {u"COD_CONC", TClaseColumna::Entero},
    {u"COD_CUEN", TClaseColumna::Texto},  {u"TIP_CONT", TClaseColumna::Texto}, {u"CCO_RELA", TClaseColumna::Texto},
    {u"TIP_REGI", TClaseColumna::Texto},  {u"VAL_TRAN", TClaseColumna::Real},  {u"NAT_TRAN", TClaseColumna::Texto},
    {u"COD_CCOS", TClaseColumna::Entero}, {u"COD_TERC", TClaseColumna::Real},  {u"NRO_DOCU", TClaseColumna::Texto},
    {u"FEC_DOCU", TClaseColumna::Fecha},  {u"EST_MOVI", TClaseColumna::Texto}, {u"OBS_ERVA", TClaseColumna::Texto},
};

// Expects the name in capitals. The pointer is into the constant table, so it stays valid for the
// whole run; null means the column does not exist for the client.
const TColumna *columna(const QString &pStNombre)
{
    for (const TColumna &c : ColumnasMovimientos)
        if (pStNombre == QStringView(c.Nombre))
            return &c;
    return nullptr;
}

// Texto leaves the switch for the common return, so the function gives a value on every path.
TFieldType tipoDe(TClaseColumna c)
{
    switch (c) {
    case TClaseColumna::Entero: return TFieldType::ftSmallint;
    case TClaseColumna::Real: return TFieldType::ftFloat;
    case TClaseColumna::Fecha: return TFieldType::ftDateTime;
    case TClaseColumna::Texto: break;
    }
    return TFieldType::ftString;
}

// The wording that the refusals in condicion fit after "no es".
QString nombreClase(TClaseColumna c)
{
    switch (c) {
    case TClaseColumna::Entero: return T("un número entero");
    case TClaseColumna::Real: return T("un número");
    case TClaseColumna::Fecha: return T("una fecha");
    case TClaseColumna::Texto: break;
    }
    return T("un texto");
}

// Each format must match the whole text, so 2024-01-31 fails the first two and is taken by the
// third, at midnight. A day that does not exist, such as 2024-02-30, gives nullopt.
std::optional<TDateTime> fechaDeTexto(const QString &s)
{
    for (const QString &formato : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
                                   QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime d = QDateTime::fromString(s, formato);
        if (d.isValid())
            return FromQDateTime(d);
    }
    return std::nullopt;
}

// A value of the client's, in the column's type; false when it does not fit.
bool valorDe(TClaseColumna c, const Variant &v, Variant &pResultado)
{
    // A null fits every class. In a plain comparison it is bound as it is, and SQL then matches no
    // row; Sentencia gives it a meaning of its own for the COALESCE form.
    if (v.isClear()) {
        pResultado = Variant::Null();
        return true;
    }
    // A conversion that raises counts as a value that does not fit, so the caller can name the
    // parameter and the column in its message.
    try {
        switch (c) {
        case TClaseColumna::Entero: {
            double d = 0;
            if (v.isInteger()) {
                d = double(v.toInt64());
            } else if (v.kind() == Variant::Kind::Double) {
                d = v.toDouble();
            } else if (v.isString()) {
                qint64 e = 0;
                if (!TryStrToInt(v.toString(), e))
                    return false;
                d = double(e);
            } else {
                return false;
            }
            // Whole doubles pass and others do not: 3.0 becomes 3, 3.5 is refused, and so is
            // 32768. The range has to be checked before the cast to qint16, which would otherwise
            // lose the value.
            if (!std::isfinite(d) || d != std::floor(d) || d < -32768 || d > 32767)
                return false;
            pResultado = Variant(qint16(d));
            return true;
        }
        case TClaseColumna::Real: {
            // Text is refused here even when it spells a number, unlike in Entero.
            if (v.isString())
                return false;
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return false;
            pResultado = Variant(d);
            return true;
        }
        case TClaseColumna::Fecha: {
            if (v.kind() == Variant::Kind::Date) {
                pResultado = v;
                return true;
            }
            if (v.isString())
                if (const std::optional<TDateTime> f = fechaDeTexto(v.toString())) {
                    pResultado = Variant::fromDate(*f);
                    return true;
                }
            return false;
        }
        case TClaseColumna::Texto:
            if (!v.isString())
                return false;
            pResultado = v;
            return true;
        }
    } catch (const Exception &) {
        return false;
    }
    return false;
}

// A literal of the text, as the record selection writes it for the column's type; false when it does not fit.
bool literalDe(TClaseColumna c, const TToken &t, Variant &pResultado)
{
    // The form of the literal must agree with the column: quotes for texts and dates, bare digits
    // for numbers. COD_CONC = '5' is therefore refused, although a string parameter holding 5 is
    // accepted by valorDe.
    if (t.tipo == TToken::Tipo::Texto) {
        if (c == TClaseColumna::Texto) {
            pResultado = Variant(t.texto);
            return true;
        }
        if (c == TClaseColumna::Fecha)
            if (const std::optional<TDateTime> f = fechaDeTexto(t.texto)) {
                pResultado = Variant::fromDate(*f);
                return true;
            }
        return false;
    }
    if (t.tipo != TToken::Tipo::Numero)
        return false;
    if (c == TClaseColumna::Entero) {
        // Read in 64 bits so that the range is checked on the real value before it is narrowed.
        qint64 e = 0;
        if (!TryStrToInt(t.texto, e) || e < -32768 || e > 32767)
            return false;
        pResultado = Variant(qint16(e));
        return true;
    }
    if (c == TClaseColumna::Real) {
        bool ok = false;
        const double d = t.texto.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        pResultado = Variant(d);
        return true;
    }
    return false;
}

// Walks the tokens forward, without going back. Each advance follows a check that the current
// token is not Fin, which is what keeps Actual inside the list; new methods must keep to that.
class TLector
{
public:
    TLector(const QString &pStTexto, const TParams &pParams) : m_t(leer(pStTexto)), m_params(pParams) {}

    const TToken &Actual() const { return m_t[m_i]; }
    bool EsPalabra(const char16_t *p) const { return Actual().tipo == TToken::Tipo::Palabra && Actual().texto == QStringView(p); }
    bool EsSimbolo(const char16_t *p) const { return Actual().tipo == TToken::Tipo::Simbolo && Actual().texto == QStringView(p); }
    bool AlFin() const { return Actual().tipo == TToken::Tipo::Fin; }

    // Names what was expected and what is there instead. A quoted text is mentioned without its
    // content, and other tokens are cut to 40 characters.
    [[noreturn]] void Esperaba(const QString &pStQue) const
    {
        const TToken &t = Actual();
        if (t.tipo == TToken::Tipo::Fin)
            rechazar(T("la consulta termina donde se esperaba %1").arg(pStQue));
        const QString hallado = t.tipo == TToken::Tipo::Texto ? T("un texto entre comillas") : T("«%1»").arg(t.texto.left(40));
        rechazar(T("se esperaba %1 en la posición %2 y hay %3").arg(pStQue).arg(t.inicio + 1).arg(hallado));
    }

    /// Words and symbols in order, blanks between them free: "SELECT * FROM NM_NCMOV".
    void Exigir(const char16_t *pSecuencia) { Exigir(QString::fromUtf16(pSecuencia)); }
    void Exigir(const QString &pStSecuencia)
    {
        // The expected sequence goes through the same leer as the client's text, so it may be
        // written in any case and spacing, but only with characters that leer accepts.
        const QList<TToken> esperados = leer(pStSecuencia);
        for (const TToken &e : esperados) {
            // The end of the sequence is not the end of the statement: what follows is left for
            // the next call, and Fin must be called to refuse leftovers.
            if (e.tipo == TToken::Tipo::Fin)
                break;
            const TToken &t = Actual();
            if (t.tipo != e.tipo || t.texto != e.texto)
                Esperaba(T("«%1»").arg(e.texto));
            ++m_i;
        }
    }
    // Moves on only when the token matches; otherwise the position stays, which makes it fit for
    // optional parts such as WHERE, AND and IS.
    bool Tomar(const char16_t *pPalabraOSimbolo)
    {
        if (!EsPalabra(pPalabraOSimbolo) && !EsSimbolo(pPalabraOSimbolo))
            return false;
        ++m_i;
        return true;
    }
    // Checks nothing: the caller must already know that the current token is not Fin.
    void Saltar() { ++m_i; }
    void Fin() const
    {
        if (!AlFin())
            Esperaba(T("el final de la consulta"));
    }

    /// WHERE cond AND cond ... up to `pStFinal` (a word) or the end.
    QList<TPeticionCliente::TCondicion> Condiciones(const char16_t *pFinal = nullptr)
    {
        QList<TPeticionCliente::TCondicion> r;
        // Without WHERE the list is empty and whatever comes next is not examined here; the
        // caller's next Exigir or Fin refuses it.
        if (!Tomar(u"WHERE"))
            return r;
        do {
            r << condicion();
        } while (Tomar(u"AND"));
        // `pFinal` is checked but not consumed, because it also begins what the caller requires
        // next.
        if (pFinal ? !EsPalabra(pFinal) : !AlFin())
            Esperaba(pFinal ? T("AND o %1").arg(QString::fromUtf16(pFinal)) : T("AND o el final de la consulta"));
        return r;
    }

private:
    // Reads one condition, leaving the position after it. For example, SUBSTR(COD_CUEN, 1, 4) =
    // '5105' gives Columna COD_CUEN, Prefijo 4, Operador = and Valor 5105.
    TPeticionCliente::TCondicion condicion()
    {
        TPeticionCliente::TCondicion c;
        // The one condition without a column. Columna and Valor stay unset, so Sentencia must test
        // Falsa before using them.
        if (Actual().tipo == TToken::Tipo::Numero && Actual().texto == u"1") {
            Exigir(u"1 = 0");
            c.Falsa = true;
            return c;
        }
        const bool prefijo = EsPalabra(u"SUBSTR");
        const bool oVacio = EsPalabra(u"COALESCE");
        if (prefijo)
            Exigir(u"SUBSTR (");
        if (oVacio)
            Exigir(u"COALESCE (");
        const TColumna *col = Actual().tipo == TToken::Tipo::Palabra ? columna(Actual().texto) : nullptr;
        if (!col)
            Esperaba(T("una columna de NM_NCMOV"));
        // Taken from the table, not from the token, as this name is written into the SQL that
        // runs.
        c.Columna = QString::fromUtf16(col->Nombre);
        c.Tipo = tipoDe(col->Clase);
        ++m_i;
        // Admitted on a bare column only. IS NOT NULL is refused, since NULL must follow at once.
        if (!prefijo && !oVacio && Tomar(u"IS")) {
            Exigir(u"NULL");
            c.Nulo = true;
            c.Operador = QStringLiteral("IS NULL");
            return c;
        }
        if (oVacio) {
            if (col->Clase != TClaseColumna::Texto)
                rechazar(T("COALESCE solo se admite sobre columnas de texto; %1 no lo es").arg(c.Columna));
            Exigir(u", '' ) =");
            c.OVacio = true;
            c.Operador = QStringLiteral("=");
        } else if (prefijo) {
            if (col->Clase != TClaseColumna::Texto)
                rechazar(T("SUBSTR solo se admite sobre columnas de texto; %1 no lo es").arg(c.Columna));
            Exigir(u", 1 ,");
            qint64 largo = 0;
            // The bounds are checked in 64 bits before the length is narrowed to int below.
            if (Actual().tipo != TToken::Tipo::Numero || !TryStrToInt(Actual().texto, largo) || largo < 1 || largo > 10000)
                Esperaba(T("el largo del comienzo (un entero de 1 a 10000)"));
            c.Prefijo = int(largo);
            ++m_i;
            Exigir(u") =");
            c.Operador = QStringLiteral("=");
        } else {
            static const QStringList operadores = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                                   QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">=")};
            // Symbols also include parentheses, commas and the asterisk. The operator goes into
            // the SQL as text, so it must be one of this list.
            if (Actual().tipo != TToken::Tipo::Simbolo || !operadores.contains(Actual().texto))
                Esperaba(T("un operador (=, <>, <, <=, >, >=)"));
            c.Operador = Actual().texto;
            ++m_i;
        }
        // This reference outlives the step forward at the end because the token list does not
        // change after construction.
        const TToken &v = Actual();
        const TClaseColumna clase = prefijo ? TClaseColumna::Texto : col->Clase;
        if (v.tipo == TToken::Tipo::Parametro) {
            const TParam *p = m_params.FindParam(v.texto);
            if (!p)
                rechazar(T("la consulta usa el parámetro %1, que la petición no trae").arg(v.texto));
            if (!valorDe(clase, p->Value(), c.Valor))
                rechazar(T("el parámetro %1 no es %2, como la columna %3").arg(v.texto, nombreClase(clase), c.Columna));
        } else if (v.tipo == TToken::Tipo::Texto || v.tipo == TToken::Tipo::Numero) {
            if (!literalDe(clase, v, c.Valor))
                rechazar(T("el valor de la posición %1 no es %2, como la columna %3").arg(v.inicio + 1).arg(nombreClase(clase), c.Columna));
        } else {
            Esperaba(T("un valor o un parámetro"));
        }
        if (prefijo)
            c.Tipo = TFieldType::ftString;
        ++m_i;
        return c;
    }

    QList<TToken> m_t;
    // Held by reference: the parameters must live as long as the reader.
    const TParams &m_params;
    qsizetype m_i = 0;
};

// Compared exactly. Each name needs its branch in Reconocer: one added here alone would fall
// through to the last branch and be read as the grouping statement.
const QStringList &proveedores()
{
    static const QStringList r = {QStringLiteral("DtsPNmNcmov"), QStringLiteral("DtsPMovAgrupado"),
                                  QStringLiteral("DtsPCdsTemporal"), QStringLiteral("DtsPTemporal")};
    return r;
}

// Texto serves only to recognise the query. Sentencia writes the SQL of each class itself, so a
// change of columns has to be made in both places.
struct TFija
{
    TPeticionCliente::TClase Clase;
    const char16_t *Texto;
};

// The statements of the base form and of the geographic lookups, as they send them.
constexpr TFija Fijas[] = {
    {TPeticionCliente::TClase::Empresas, u"SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"},
    {TPeticionCliente::TClase::Paises, u"select * from gn_paise"},
    {TPeticionCliente::TClase::Departamentos, u"select cod_pais, cod_dpto, nom_mpio from gn_divip where cod_mpio = 0"},
    {TPeticionCliente::TClase::Municipios,
     u"select cod_pais, cod_dpto, cod_mpio, nom_mpio from gn_divip where cod_mpio > 0 and cod_loca = 0"},
    {TPeticionCliente::TClase::Localidades,
     u"select cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio from gn_divip where cod_loca > 0"},
};

// Text that leer refuses simply does not match, and the next fixed statement can be tried. The
// constant `b` is read outside the try, so an error in it is not hidden.
bool mismosTokens(const QString &a, const char16_t *b)
{
    QList<TToken> x;
    try {
        x = leer(a);
    } catch (const EDatabaseError &) {
        return false;
    }
    const QList<TToken> y = leer(QString::fromUtf16(b));
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i)
        if (x[i].tipo != y[i].tipo || x[i].texto != y[i].texto)
            return false;
    return true;
}

// Numbers start at 1 in both places that use it; the company's CNM_EMPRESA cannot collide with
// them.
QString nombreParametro(int i) { return QStringLiteral("CNM_V%1").arg(i); }

} // namespace

bool TPeticionCliente::ServidoPor(const QString &pStProveedor) { return proveedores().contains(pStProveedor); }

TPeticionCliente TPeticionCliente::Reconocer(const QString &pStProveedor, const QString &pStTexto, const TParams &pParams)
{
    // Outside the try block, so this refusal goes out without the heading added to the others.
    if (!ServidoPor(pStProveedor))
        rechazar(T("el proveedor no ejecuta consultas del cliente"));
    TPeticionCliente r;
    try {
        if (pStProveedor == u"DtsPTemporal") {
            // The client's parameters are not looked at here: the fixed statements take none.
            for (const TFija &f : Fijas)
                if (mismosTokens(pStTexto, f.Texto)) {
                    r.m_clase = f.Clase;
                    return r;
                }
            rechazar(T("no es la lista de empresas ni una de las consultas de la división política"));
        }
        TLector l(pStTexto, pParams);
        if (pStProveedor == u"DtsPCdsTemporal") {
            l.Exigir(u"SELECT MAX ( NUM_PROC ) AS NUM_PROC FROM NM_PNCOR WHERE COD_EMPR =");
            // Only a parameter is admitted for the company, not a literal.
            if (l.Actual().tipo != TToken::Tipo::Parametro)
                l.Esperaba(T("un parámetro"));
            const TParam *p = pParams.FindParam(l.Actual().texto);
            if (!p)
                rechazar(T("la consulta usa el parámetro %1, que la petición no trae").arg(l.Actual().texto));
            // Filled by position, so it depends on the order of TCondicion's fields. The client's
            // company is added to the session's rather than replacing it: asking for 5 in a
            // session of 3 gives COD_EMPR = 3 AND COD_EMPR = 5, whose MAX is null.
            TCondicion empresa{QStringLiteral("COD_EMPR"), QStringLiteral("="), 0, false, TFieldType::ftSmallint, Variant()};
            if (!valorDe(TClaseColumna::Entero, p->Value(), empresa.Valor))
                rechazar(T("el parámetro %1 no es un código de empresa").arg(p->Name()));
            r.m_clase = TClase::UltimoProceso;
            r.m_condiciones << empresa;
            l.Saltar();
            l.Fin();
            return r;
        }
        if (pStProveedor == u"DtsPNmNcmov") {
            l.Exigir(u"SELECT * FROM NM_NCMOV");
            r.m_clase = TClase::Seleccion;
            // A selection without WHERE is accepted with no conditions; Sentencia still limits it
            // to the session's company.
            r.m_condiciones = l.Condiciones();
            l.Fin();
            return r;
        }
        // The generator's statement, word by word, around its conditions.
        static const QString cabeza = TSentenciaAgrupada::Cabeza(), cola = TSentenciaAgrupada::Cola();
        l.Exigir(cabeza);
        r.m_clase = TClase::Agrupacion;
        // Stops before GROUP, which must remain for `cola` to match.
        r.m_condiciones = l.Condiciones(u"GROUP");
        l.Exigir(cola);
        l.Fin();
        return r;
    } catch (EDatabaseError &e) {
        // The message changes on the caught object itself, and the bare throw lets that same
        // exception go on.
        e.setMessage(T("no es una de las consultas del módulo: %1").arg(e.message()));
        throw;
    }
}

// `pParams` is output: it ends up with exactly the parameters that the returned text names, so the
// two must be used together.
QString TPeticionCliente::Sentencia(const TSesionServidor &pSesion, TParams &pParams) const
{
    pParams.Clear();
    const auto empresa = [&] {
        pParams.CreateParam(TFieldType::ftSmallint, QStringLiteral("CNM_EMPRESA")).SetValue(pSesion.Empresa);
        return QStringLiteral("COD_EMPR = :CNM_EMPRESA");
    };
    // Binds as it writes, so it must run once per statement. A prefix of 4 on COD_CUEN and then
    // VAL_TRAN > 100 give COD_EMPR = :CNM_EMPRESA AND SUBSTR(COD_CUEN, 1, :CNM_V2) = :CNM_V1 AND
    // VAL_TRAN > :CNM_V3.
    const auto condiciones = [&] {
        QStringList r{empresa()};
        int i = 0;
        for (const TCondicion &c : m_condiciones) {
            if (c.Falsa) {
                r << QStringLiteral("1 = 0");
                continue;
            }
            if (c.Nulo) {
                r << QStringLiteral("%1 IS NULL").arg(c.Columna);
                continue;
            }
            const QString valor = nombreParametro(++i);
            pParams.CreateParam(c.Tipo, valor).SetValue(c.Valor);
            // The column itself is compared, with its collation (blanks at the end do not count).
            if (c.OVacio && (c.Valor.isClear() || c.Valor.toString().isEmpty())) {
                // The parentheses keep the OR from spilling over the other conditions. With a
                // value that is not empty, COALESCE changes nothing, as a null column could not
                // equal it, and the plain comparison below serves.
                r << QStringLiteral("(%1 = :%2 OR %1 IS NULL)").arg(c.Columna, valor);
            } else if (c.Prefijo > 0) {
                const QString largo = nombreParametro(++i);
                pParams.CreateParam(TFieldType::ftInteger, largo).SetValue(qint32(c.Prefijo));
                r << QStringLiteral("SUBSTR(%1, 1, :%2) = :%3").arg(c.Columna, largo, valor);
            } else {
                r << QStringLiteral("%1 %2 :%3").arg(c.Columna, c.Operador, valor);
            }
        }
        return r.join(QStringLiteral(" AND "));
    };
    switch (m_clase) {
    case TClase::Seleccion: return QStringLiteral("SELECT * FROM NM_NCMOV WHERE %1").arg(condiciones());
    case TClase::Agrupacion: return TSentenciaAgrupada::Texto(condiciones());
    case TClase::UltimoProceso: return QStringLiteral("SELECT MAX(NUM_PROC) AS NUM_PROC FROM NM_PNCOR WHERE %1").arg(condiciones());
    case TClase::Empresas: {
        // No list means no restriction, which differs from an empty list: that one gives no
        // companies at all.
        if (!pSesion.Empresas)
            return QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
        QStringList marcas;
        for (qint16 e : *pSesion.Empresas) {
            // One parameter per company: three of them give IN (:CNM_V1, :CNM_V2, :CNM_V3).
            const QString nombre = nombreParametro(int(marcas.size()) + 1);
            pParams.CreateParam(TFieldType::ftSmallint, nombre).SetValue(e);
            marcas << u':' + nombre;
        }
        // Not every engine accepts IN with nothing inside; this form gives the same columns and no
        // rows.
        if (marcas.isEmpty())
            return QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE WHERE 1 = 0");
        return QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (%1) ORDER BY COD_EMPR").arg(marcas.join(u", "));
    }
    // From here on the session plays no part: these tables are read alike for every company, with
    // no parameters.
    case TClase::Paises: return QStringLiteral("SELECT * FROM gn_paise");
    case TClase::Departamentos: return QStringLiteral("SELECT cod_pais, cod_dpto, nom_mpio FROM gn_divip WHERE cod_mpio = 0");
    case TClase::Municipios:
        return QStringLiteral("SELECT cod_pais, cod_dpto, cod_mpio, nom_mpio FROM gn_divip WHERE cod_mpio > 0 AND cod_loca = 0");
    case TClase::Localidades:
        return QStringLiteral("SELECT cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio FROM gn_divip WHERE cod_loca > 0");
    }
    // Reached only with a class that has no case above.
    rechazar(T("consulta desconocida"));
}
