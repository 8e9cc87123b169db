#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The options of one command of `cnmpncor`, read the same way by every command:
/// `--opcion VALOR` or `--opcion=VALOR`, flags without value, and options that may be
/// repeated with several values each (`--filtro CAMPO OPERADOR VALOR`). A repeated
/// option, an unknown one, a missing value, a value that begins with "--" and a value
/// with bytes the locale cannot read are refused with rtl::Exception.
class TLineaOrdenes
{
public:
    /// pStSintaxis is the first line of the usage, e.g. "cnmpncor verificar --archivo RUTA".
    explicit TLineaOrdenes(QString pStSintaxis);

    /// A flag: `--nombre`.
    TLineaOrdenes &Bandera(const QString &pStNombre, const QString &pStDescripcion);
    /// An option with one value: `--nombre VALOR` or `--nombre=VALOR`.
    TLineaOrdenes &Opcion(const QString &pStNombre, const QString &pStValor, const QString &pStDescripcion);
    /// An option that may be given several times, each time with pSlValores.size() values.
    TLineaOrdenes &Repetible(const QString &pStNombre, const QStringList &pSlValores, const QString &pStDescripcion);
    /// Words that are not options, up to pSmMaximo of them, e.g. the action of `bd`.
    TLineaOrdenes &Palabras(int pSmMaximo);

    /// Reads the arguments after the command's name. "--ayuda" (or "--help") alone is a request for the usage.
    void Analizar(const QStringList &pSlArgumentos);

    bool PideAyuda() const { return m_ayuda; }
    bool Dada(const QString &pStNombre) const;
    /// The value of a one-value option; empty when it was not given.
    QString Valor(const QString &pStNombre) const;
    /// Each occurrence of a repeatable option with its values, in the order given.
    QList<QStringList> Repeticiones(const QString &pStNombre) const;
    /// The value of a one-value option as a whole number from pInMinimo to pInMaximo, or
    /// pInPorDefecto when it was not given; raises rtl::Exception naming the option otherwise.
    qint64 Entero(const QString &pStNombre, qint64 pInMinimo, qint64 pInMaximo, qint64 pInPorDefecto) const;
    const QStringList &PalabrasLeidas() const { return m_palabras; }

    /// The usage text: the syntax line, then every option with its description.
    QString Uso() const;

private:
    struct TOpcion
    {
        QString nombre;
        QStringList valores; ///< names of its values; empty for a flag
        QString descripcion;
        bool repetible = false;
        QList<QStringList> dadas;
    };

    TOpcion *buscar(QStringView pStNombre);
    const TOpcion *buscar(QStringView pStNombre) const;
    TLineaOrdenes &agregar(TOpcion pOpcion);

    QString m_sintaxis;
    QList<TOpcion> m_opciones;
    QStringList m_palabras;
    int m_maxPalabras = 0;
    bool m_ayuda = false;
};
