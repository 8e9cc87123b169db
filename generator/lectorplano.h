#pragma once

#include "generator/planocontable.h"

#include <QByteArray>
#include <QList>
#include <QString>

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
    QString campos[44]; ///< the raw text of each field
    QString cuenta;     ///< COD_CUEN without its fill
    qint64 debito = 0;  ///< hundredths
    qint64 credito = 0; ///< hundredths
};

/// Reads a flat file with the writer's own layout table and checks every line:
/// length, CR LF, code page, the fixed fields, the dates and the amounts.
class TLectorPlano
{
public:
    explicit TLectorPlano(const rtl::TCodePage &codePage);

    /// Checks the bytes of a whole file. Lines are kept only when keepLines is set.
    void Leer(const QByteArray &contenido, bool keepLines = false);
    /// Reads the file at path; raises EInOutError when it cannot be read.
    void LeerArchivo(const QString &path, bool keepLines = false);

    qint64 Lineas() const { return m_lineas; }
    qint64 TotalDebitos() const { return m_debitos; }
    qint64 TotalCreditos() const { return m_creditos; }
    const QList<TProblemaPlano> &Problemas() const { return m_problemas; }
    const QList<TLineaPlano> &LineasLeidas() const { return m_leidas; }

private:
    void revisarLinea(qint64 n, const QString &linea, bool keep);
    void problema(qint64 linea, int campo, const QString &mensaje);

    const rtl::TCodePage &m_codePage;
    qint64 m_lineas = 0;
    qint64 m_debitos = 0;
    qint64 m_creditos = 0;
    QList<TProblemaPlano> m_problemas;
    QList<TLineaPlano> m_leidas;
};
