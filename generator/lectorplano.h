#pragma once

#include "generator/planocontable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>

namespace rtl {
class TCodePage;
}

/// A problem found in a flat file: 1-based line, field number (0 for the whole line) and what is wrong.
struct TProblemaPlano
{
    qint64 linea;
    int campo;
    QString mensaje;
};

/// The values of one line read back.
struct TLineaPlano
{
    std::array<QString, TPlanoContable::NumeroCampos> campos; ///< the raw text of each field
    QString cuenta;     ///< COD_CUEN without its fill
    qint64 debito = 0;  ///< hundredths
    qint64 credito = 0; ///< hundredths

    const QString &Campo(TCampo c) const { return campos[std::size_t(c)]; }
};

/// Reads a flat file with the writer's own layout table and checks every line:
/// length, CR LF, control characters, code page, the fixed fields, the dates and the amounts.
///
/// The bytes arrive in blocks of any size (Iniciar, Agregar..., Terminar); a line is held
/// only up to MaxBytesLinea bytes, so memory does not grow with the file nor with its lines.
/// Only the first MaxProblemas problems are kept; TotalProblemas counts them all.
class TLectorPlano
{
public:
    static constexpr qsizetype MaxProblemas = 1000;
    /// Bytes of a line kept for its checks, the CR included; a longer line is only counted.
    static constexpr qsizetype MaxBytesLinea = TPlanoContable::LongitudLinea + 1;

    explicit TLectorPlano(const rtl::TCodePage &codePage);

    /// Starts a new file: clears the counts, the totals and the problems.
    /// Lines are kept (LineasLeidas) only when keepLines is set.
    void Iniciar(bool keepLines = false);
    /// The next bytes of the file, cut anywhere.
    void Agregar(QByteArrayView bloque);
    /// The end of the file: checks the last line when it has no LF.
    void Terminar();

    /// Checks the bytes of a whole file.
    void Leer(QByteArrayView contenido, bool keepLines = false);
    /// Reads the file at path block by block; raises EInOutError when it cannot be read.
    void LeerArchivo(const QString &path, bool keepLines = false);

    qint64 Lineas() const { return m_lineas; }
    /// The sums of the amounts that are numbers; see Problemas for those that are not. A sum
    /// that passes the largest qint64 stays there, and a problem says so.
    qint64 TotalDebitos() const { return m_debitos; }
    qint64 TotalCreditos() const { return m_creditos; }
    /// The first MaxProblemas problems, in file order.
    const QList<TProblemaPlano> &Problemas() const { return m_problemas; }
    qint64 TotalProblemas() const { return m_totalProblemas; }
    const QList<TLineaPlano> &LineasLeidas() const { return m_leidas; }

private:
    void acumular(const char *p, qsizetype n);
    void cerrarLinea(bool conLF);
    void revisarLinea(qint64 n, const QString &linea);
    void sumar(qint64 &total, qint64 valor, bool &desbordado, qint64 n, TCampo campo);
    void problema(qint64 linea, int campo, const QString &mensaje);
    void problema(qint64 linea, TCampo campo, const QString &mensaje) { problema(linea, TPlanoContable::Campo(campo).numero, mensaje); }

    const rtl::TCodePage &m_codePage;
    bool m_keep = false;
    qint64 m_lineas = 0;
    qint64 m_debitos = 0;
    qint64 m_creditos = 0;
    bool m_desbordeDebitos = false;
    bool m_desbordeCreditos = false;
    qint64 m_totalProblemas = 0;
    QList<TProblemaPlano> m_problemas;
    QList<TLineaPlano> m_leidas;

    // The line being read: its first bytes, its whole length so far, and whether its last byte is a CR.
    QByteArray m_linea;
    qint64 m_largo = 0;
    bool m_terminaEnCR = false;
};
