/*
 * Keeps a command's declared options in a list and matches the arguments against it. The declaring
 * calls return the object, so they chain, and they have to come before Analizar, which refuses a
 * name it does not find in the list. Analizar goes through the arguments once and stores each
 * occurrence in its option's `dadas`; Dada, Valor, Entero and Repeticiones read only from there.
 * Analizar adds to what is stored and clears nothing, so one object serves for one reading.
 */
#include "platform/ordenes/lineaordenes.h"

#include "platform/core/exception.h"
#include "platform/core/text.h"

using rtl::T;

namespace {

// QCoreApplication decodes arguments with the locale; a byte it cannot read becomes U+FFFD.
void revisarValor(const QString &pStOpcion, const QString &pStValor)
{
    // Two dashes mark an option, so `-5` passes as a value. The form with `=` is checked too:
    // `--archivo=--x` is refused.
    if (pStValor.startsWith(u"--"))
        throw rtl::Exception(T("Falta el valor de %1: «%2» es una opción, no un valor.").arg(pStOpcion, pStValor));
    if (pStValor.contains(QChar(QChar::ReplacementCharacter)))
        throw rtl::Exception(T("El valor de %1 tiene bytes que no son texto válido en la codificación del sistema.").arg(pStOpcion));
}

} // namespace

TLineaOrdenes::TLineaOrdenes(QString pStSintaxis) : m_sintaxis(std::move(pStSintaxis)) {}

TLineaOrdenes &TLineaOrdenes::agregar(TOpcion pOpcion)
{
    m_opciones.append(std::move(pOpcion));
    return *this;
}

TLineaOrdenes &TLineaOrdenes::Bandera(const QString &pStNombre, const QString &pStDescripcion)
{
    return agregar({pStNombre, {}, pStDescripcion, false, {}});
}

TLineaOrdenes &TLineaOrdenes::Opcion(const QString &pStNombre, const QString &pStValor, const QString &pStDescripcion)
{
    return agregar({pStNombre, {pStValor}, pStDescripcion, false, {}});
}

TLineaOrdenes &TLineaOrdenes::Repetible(const QString &pStNombre, const QStringList &pSlValores, const QString &pStDescripcion)
{
    return agregar({pStNombre, pSlValores, pStDescripcion, true, {}});
}

TLineaOrdenes &TLineaOrdenes::Palabras(int pSmMaximo)
{
    m_maxPalabras = pSmMaximo;
    return *this;
}

// Compares whole names, dashes included. The pointer goes into m_opciones and stays good only
// until another option is added.
TLineaOrdenes::TOpcion *TLineaOrdenes::buscar(QStringView pStNombre)
{
    for (TOpcion &o : m_opciones)
        if (o.nombre == pStNombre)
            return &o;
    return nullptr;
}

const TLineaOrdenes::TOpcion *TLineaOrdenes::buscar(QStringView pStNombre) const
{
    return const_cast<TLineaOrdenes *>(this)->buscar(pStNombre);
}

void TLineaOrdenes::Analizar(const QStringList &pSlArgumentos)
{
    if (pSlArgumentos.size() == 1 && (pSlArgumentos[0] == u"--ayuda" || pSlArgumentos[0] == u"--help")) {
        m_ayuda = true;
        return;
    }
    for (qsizetype i = 0; i < pSlArgumentos.size(); ++i) {
        const QString &arg = pSlArgumentos[i];
        if (!arg.startsWith(u"--")) {
            // The maximum starts at 0, so a command that did not call Palabras refuses its first
            // loose word.
            if (m_palabras.size() >= m_maxPalabras)
                throw rtl::Exception(T("Argumento de más: %1").arg(arg));
            revisarValor(T("la orden"), arg);
            m_palabras << arg;
            continue;
        }
        // Only the first `=` separates: `--archivo=a=b` gives the name `--archivo` and the value
        // `a=b`, and `--archivo=` gives an empty value.
        const qsizetype igual = arg.indexOf(u'=');
        const QString nombre = igual < 0 ? arg : arg.left(igual);
        TOpcion *o = buscar(nombre);
        if (!o)
            throw rtl::Exception(T("Opción desconocida: %1").arg(nombre));
        if (!o->repetible && !o->dadas.isEmpty())
            throw rtl::Exception(T("La opción %1 se dio más de una vez.").arg(nombre));
        QStringList valores;
        if (igual >= 0) {
            if (o->valores.size() != 1)
                throw rtl::Exception(o->valores.isEmpty() ? T("La opción %1 no lleva valor.").arg(nombre)
                                                          : T("La opción %1 no admite la forma %1=VALOR; use %1 %2.")
                                                                .arg(nombre, o->valores.join(u' ')));
            valores << arg.mid(igual + 1);
        } else {
            // Each value moves i itself, so after an option with three values the outer loop goes
            // on at the fourth argument following it.
            for (qsizetype n = 0; n < o->valores.size(); ++n) {
                if (i + 1 >= pSlArgumentos.size())
                    throw rtl::Exception(T("Falta %1 después de %2.").arg(o->valores[n], nombre));
                valores << pSlArgumentos[++i];
            }
        }
        for (const QString &v : valores)
            revisarValor(nombre, v);
        // A flag adds an empty list, so `dadas` still grows and both Dada and the repetition check
        // work for it.
        o->dadas << valores;
    }
}

bool TLineaOrdenes::Dada(const QString &pStNombre) const
{
    const TOpcion *o = buscar(pStNombre);
    return o && !o->dadas.isEmpty();
}

QString TLineaOrdenes::Valor(const QString &pStNombre) const
{
    const TOpcion *o = buscar(pStNombre);
    // An empty result can mean an option not given, one given as `--nombre=`, or a flag; Dada
    // tells the first from the others.
    return o && !o->dadas.isEmpty() ? o->dadas.first().value(0) : QString();
}

qint64 TLineaOrdenes::Entero(const QString &pStNombre, qint64 pInMinimo, qint64 pInMaximo, qint64 pInPorDefecto) const
{
    if (!Dada(pStNombre))
        return pInPorDefecto;
    bool ok = false;
    // A value given but empty fails the conversion and is refused; the default is only for an
    // option not given.
    const QString texto = Valor(pStNombre).trimmed();
    const qint64 v = texto.toLongLong(&ok);
    if (!ok || v < pInMinimo || v > pInMaximo)
        throw rtl::Exception(T("El valor «%1» de %2 no es un número entero de %3 a %4.").arg(texto, pStNombre).arg(pInMinimo).arg(pInMaximo));
    return v;
}

QList<QStringList> TLineaOrdenes::Repeticiones(const QString &pStNombre) const
{
    const TOpcion *o = buscar(pStNombre);
    return o ? o->dadas : QList<QStringList>();
}

QString TLineaOrdenes::Uso() const
{
    QStringList izquierdas;
    // The help line is not in m_opciones, so its width is the starting minimum. With `--archivo
    // RUTA` (14 characters) as the longest, descriptions start after 2 + 14 + 2 = 18 columns.
    qsizetype ancho = 7; // "--ayuda"
    for (const TOpcion &o : m_opciones) {
        izquierdas << (o.valores.isEmpty() ? o.nombre : o.nombre + u' ' + o.valores.join(u' '));
        ancho = std::max(ancho, izquierdas.last().size());
    }
    QString uso = T("Uso: ") + m_sintaxis + QStringLiteral("\n\n");
    for (qsizetype i = 0; i < m_opciones.size(); ++i)
        uso += QStringLiteral("  ") + izquierdas[i].leftJustified(ancho + 2) + m_opciones[i].descripcion + u'\n';
    return uso + QStringLiteral("  ") + QStringLiteral("--ayuda").leftJustified(ancho + 2) + T("muestra esta ayuda") + u'\n';
}
