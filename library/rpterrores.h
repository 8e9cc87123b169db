#pragma once

#include "platform/core/archivonuevo.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class IVistaReporte;
class QPagedPaintDevice;
class QPainter;

namespace rtl {
class TDataSet;
class Variant;
} // namespace rtl

/// What the error report prints, as its datasets and variables give it.
struct TDatosRptErrores
{
    QString NomEmpr;
    QString NitEmpr;
    QByteArray BmpRepo;
    QString TituloReporte; ///< [gStTituloReporte]
    QString RptDefinicion; ///< [gStRptDefinicion]
    QString NomProg;       ///< [gStNomProg]
    QString CodUsua;       ///< [gStCodUsua]
    QStringList Errores;   ///< TXT_ERRO of "CdsRptErrores", in order
    QStringList ErroresBd; ///< TXT_ERRO of "QryGnDloge", in order
    QDateTime Momento;     ///< [DATE] and [TIME]
};

/// A text placed on a page: a whole text of the header or the footer, or the
/// lines of one entry that fall on that page.
struct TTextoRpt
{
    enum class TClase { Empresa, Nit, Titulo, Definicion, Pagina, Fecha, Hora, Entrada, Pie };

    TClase Clase = TClase::Entrada;
    /// Millimetres from the page's top left corner.
    QRectF Marco;
    /// The whole text as printed: an entry's bold tags are taken out into Negritas.
    QString Texto;
    /// Bold runs of Texto: start, length.
    QList<QPair<int, int>> Negritas;
    double Puntos = 10;
    bool Negrita = false;
    Qt::Alignment Alineacion = Qt::AlignLeft | Qt::AlignTop;
    /// The lines of Texto's layout shown here, from PrimeraLinea on.
    int PrimeraLinea = 0;
    QStringList Lineas;
    /// Entries too long to lay out whole for each page: where each line shown starts
    /// in Texto, then where the last one ends (its blanks and line break included);
    /// the page lays out only these lines. Empty: the page lays out the whole text.
    QList<int> Cortes;
    /// Invalid: no background.
    QColor Fondo;
    /// Entries: 1 for the in-memory list, 2 for the database; Linea is [LINE], from 1 in each band.
    int Banda = 0;
    int Linea = 0;
    /// Entries: lines of this entry are also on the page before or after.
    bool SigueDeAntes = false;
    bool SigueDespues = false;
};

struct TPaginaRpt
{
    int Numero = 0;
    QList<TTextoRpt> Textos;
    /// The logo's frame; the picture (none when the data has no readable image) in Destino, centred in it.
    QRectF MarcoLogo;
    QRectF DestinoLogo;
    QImage Logo;
    QList<QLineF> Reglas;
};

/// Where a searched text shows: a page (from 0) and a rectangle in millimetres.
struct TCoincidenciaRpt
{
    int Pagina = 0;
    QRectF Marco;
};

/// The error report: its datasets and value handler, the pages laid out from
/// them in millimetres, and the one routine that paints a page, so the preview,
/// the printer and the PDF show the same thing.
///
/// Letter pages with 10 mm margins: a page header (logo, company, tax number,
/// title, subtitle, page, date, time), the entries of "CdsRptErrores" then those
/// of "QryGnDloge", each a memo over the whole width that renders only the bold
/// tags of the log, odd lines shaded, and a page footer with the program, the
/// user and the suite. An entry that does not fit goes on, line by line, on the
/// next page. Laying out needs a QGuiApplication (fonts).
class TRptErrores
{
public:
    static constexpr double AnchoPagina = 215.9;
    static constexpr double AltoPagina = 279.4;
    static constexpr double Margen = 10;
    static constexpr double AnchoBanda = AnchoPagina - 2 * Margen;
    static constexpr double AltoEncabezado = 25;
    static constexpr double AltoBanda = 5;
    static constexpr double AltoPie = 7;
    /// Inner space of a memo, horizontal and vertical.
    static constexpr double HolguraX = 0.6;
    static constexpr double HolguraY = 0.3;
    /// The highlight of odd lines, as the layout gives it (blue, green, red bytes).
    static constexpr int ColorLineaImpar = 15329769;
    /// JPEG quality of the pictures in the PDF.
    static constexpr int CalidadPdf = 95;

    TRptErrores();
    ~TRptErrores();
    TRptErrores(const TRptErrores &) = delete;
    TRptErrores &operator=(const TRptErrores &) = delete;

    /// The report's datasets, by the names the layout gives them; not owned.
    /// A dataset that is missing or closed prints nothing.
    rtl::TDataSet *QryGnEmpre = nullptr;
    rtl::TDataSet *CdsRptErrores = nullptr;
    rtl::TDataSet *QryGnDloge = nullptr;
    /// Answers the variables gStCodUsua, gStNomProg, gStTituloReporte, gStRptDefinicion.
    std::function<void(const QString &VarName, rtl::Variant &Value)> OnGetValue;

    /// The preview that ShowReport uses (not owned; nullptr: none).
    void SetVista(IVistaReporte *pVista) { FVista = pVista; }
    IVistaReporte *Vista() const { return FVista; }

    /// A fixed moment for [DATE] and [TIME]; invalid (the default): the time of preparing.
    void SetMomento(const QDateTime &pMomento) { FMomento = pMomento; }

    /// What the datasets and the value handler give now. Moves the data bands' datasets.
    TDatosRptErrores LeerDatos() const;
    /// Clears the pages prepared before, reads the data and lays the pages out.
    void PrepareReport();
    /// PrepareReport, then shows the pages in the attached preview. Raises
    /// rtl::Exception without touching anything when no preview is attached.
    void ShowReport();

    /// Lays out the pages of `pDatos` (always at least one page).
    void Preparar(const TDatosRptErrores &pDatos);
    void Limpiar();
    const TDatosRptErrores &Datos() const { return FDatos; }
    const QList<TPaginaRpt> &Paginas() const { return FPaginas; }

    /// Paints a page; the painter's coordinates must be millimetres of the page.
    static void PintarPagina(QPainter &pPainter, const TPaginaRpt &pPagina);
    /// Paints every page on a printer or a PDF writer, one page each: at its own
    /// size on letter paper, scaled to fit and centred on any other.
    void Imprimir(QPagedPaintDevice &pDispositivo) const;
    /// Writes the pages as a PDF file at `pStRuta`, replacing any file there
    /// without asking; the earlier file stays when writing fails, which raises
    /// rtl::EInOutError. No outline, not PDF/A, pictures at JPEG quality 95.
    void ExportarPdf(const QString &pStRuta) const;
    /// The same at a path checked earlier: what was put in its place since is not replaced.
    void ExportarPdf(const rtl::TDestino &pDestino) const;

    /// Every place of the pages where `pStTexto` shows (letter case ignored),
    /// by page and then down the page; a match does not span two lines.
    QList<TCoincidenciaRpt> Buscar(const QString &pStTexto) const;

    /// "Arial" when it is installed, "Liberation Sans" (same metrics) otherwise.
    static QString FamiliaFuente();
    /// An entry as printed: the exact tags "<b>" and "</b>" become bold runs
    /// in `pNegritas`; every other character, markup included, stays as it is;
    /// line breaks become line separators.
    static QString TextoDeEntrada(const QString &pStEntrada, QList<QPair<int, int>> &pNegritas);

private:
    IVistaReporte *FVista = nullptr;
    QDateTime FMomento;
    TDatosRptErrores FDatos;
    QList<TPaginaRpt> FPaginas;
};
