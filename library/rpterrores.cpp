#include "library/rpterrores.h"

#include "library/ivistareporte.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/patternformat.h"
#include "platform/core/text.h"
#include "platform/core/variant.h"
#include "platform/data/dataset.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

using rtl::T;
using TClase = TTextoRpt::TClase;

namespace {

// Texts are laid out once for a device of this resolution, whatever they are
// painted on: the lines break in the same places on the screen, the printer and the PDF.
constexpr int PuntosPorPulgada = 1200;
// Millimetres in one layout unit, about 0.0212; dividing millimetres by it gives layout units,
// multiplying goes back.
constexpr double MmPorUnidad = 25.4 / PuntosPorPulgada;
// Slack in millimetres for comparing sums of doubles, so that a line that fits exactly is not
// rejected by rounding.
constexpr double Casi = 1e-6;

const QPaintDevice &referencia()
{
    // A one-pixel image is enough, because the layout takes nothing but its resolution: 1200 /
    // 0.0254 rounds to 47244 dots per metre. It is static, so it is made once and outlives the
    // layouts that refer to it.
    static const QImage r = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int puntosPorMetro = qRound(PuntosPorPulgada / 0.0254);
        i.setDotsPerMeterX(puntosPorMetro);
        i.setDotsPerMeterY(puntosPorMetro);
        return i;
    }();
    return r;
}

void exigirInterfaz()
{
    // The cast also gives null when there is no application object at all, so that case raises the
    // same exception.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw rtl::Exception(T("El reporte de errores necesita la interfaz gráfica (QGuiApplication) para sus fuentes."));
}

QFont fuente(double pPuntos, bool pNegrita)
{
    QFont f(TRptErrores::FamiliaFuente());
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pPuntos);
    f.setBold(pNegrita);
    // Without hinting the widths scale with the resolution, so the layout holds at any zoom.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

/// Lays out the characters [pDesde, pHasta) of the text (-1: to its end);
/// `pEnUnaLinea` keeps them on one line, for a line already broken.
std::unique_ptr<QTextLayout> disponer(const TTextoRpt &t, int pDesde = 0, int pHasta = -1, bool pEnUnaLinea = false)
{
    if (pHasta < 0)
        pHasta = int(t.Texto.size());
    const bool todo = pDesde == 0 && pHasta == t.Texto.size();
    auto lay = std::make_unique<QTextLayout>(todo ? t.Texto : t.Texto.mid(pDesde, pHasta - pDesde), fuente(t.Puntos, t.Negrita),
                                             &referencia());
    QTextOption opcion(t.Alineacion & Qt::AlignHorizontal_Mask);
    // A word wider than the memo breaks anywhere rather than running out of it.
    opcion.setWrapMode(pEnUnaLinea ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    lay->setTextOption(opcion);
    QList<QTextLayout::FormatRange> formatos;
    // The bold runs are in order: the first one that ends past pDesde is found by halves.
    const auto primera = std::partition_point(t.Negritas.begin(), t.Negritas.end(),
                                              [&](const QPair<int, int> &n) { return n.first + n.second <= pDesde; });
    for (auto it = primera; it != t.Negritas.end() && it->first < pHasta; ++it) {
        QTextLayout::FormatRange r;
        r.start = std::max(it->first, pDesde) - pDesde;
        r.length = std::min(it->first + it->second, pHasta) - pDesde - r.start;
        r.format.setFontWeight(QFont::Bold);
        formatos << r;
    }
    lay->setFormats(formatos);
    // Keeps the glyphs of the layout for drawing, instead of shaping the text again.
    lay->setCacheEnabled(true);
    const double ancho = std::max(1.0, (t.Marco.width() - 2 * TRptErrores::HolguraX) / MmPorUnidad);
    double y = 0;
    lay->beginLayout();
    for (QTextLine l = lay->createLine(); l.isValid(); l = lay->createLine()) {
        l.setLeadingIncluded(true);
        l.setLineWidth(ancho);
        l.setPosition(QPointF(0, y));
        y += l.height();
    }
    lay->endLayout();
    return lay;
}

double altoLinea(const QTextLayout &pLay, int pLinea) { return pLay.lineAt(pLinea).height() * MmPorUnidad; }

QString textoLinea(const TTextoRpt &t, int pInicio, int pLargo)
{
    QString s = t.Texto.mid(pInicio, pLargo);
    while (!s.isEmpty() && (s.back() == QChar::LineSeparator || s.back().isSpace()))
        s.chop(1);
    return s;
}

QString textoLinea(const TTextoRpt &t, const QTextLine &l) { return textoLinea(t, l.textStart(), l.textLength()); }

/// A line of an entry: where it starts in the text, its length with the blanks
/// and the line break that end it, and its height in layout units.
struct TLineaEntrada
{
    int Inicio;
    int Largo;
    double Alto;
};

// Qt's time to lay out a paragraph grows with the square of its length when it has
// few places to break, so a long entry is laid out in stretches of about this many
// characters, each from the start of a line and ending at a line break when there is one.
constexpr int CaracteresPorTramo = 8192;
// A stretch cut inside a paragraph keeps only the lines that end this far before the cut;
// the next stretch lays the others out again with the text that follows them.
constexpr int MargenDeTramo = 2048;

/// The lines of an entry's text: those of its whole layout, laid out a stretch at
/// a time when it is longer than CaracteresPorTramo characters.
QList<TLineaEntrada> lineasDeEntrada(const TTextoRpt &t)
{
    QList<TLineaEntrada> r;
    const int n = int(t.Texto.size());
    int desde = 0;
    bool hastaElFin = false;
    for (;;) {
        int hasta = n;
        bool cortado = false;
        if (!hastaElFin && n - desde > CaracteresPorTramo) {
            const int salto = int(t.Texto.lastIndexOf(QChar::LineSeparator, desde + CaracteresPorTramo - 1));
            cortado = salto < desde + MargenDeTramo;
            hasta = cortado ? desde + CaracteresPorTramo : salto + 1;
        }
        const auto lay = disponer(t, desde, hasta);
        const qsizetype antes = r.size();
        for (int i = 0; i < lay->lineCount(); ++i) {
            const QTextLine l = lay->lineAt(i);
            const int inicio = desde + l.textStart();
            // The empty line after the break that ends the stretch is not the text's.
            if (hasta < n && inicio >= hasta)
                break;
            if (cortado && r.size() > antes && inicio + l.textLength() > hasta - MargenDeTramo)
                break;
            r << TLineaEntrada{inicio, l.textLength(), l.height()};
        }
        if (hasta == n)
            break;
        const bool avanza = r.size() > antes && r.last().Inicio + r.last().Largo > desde;
        if (avanza)
            desde = r.last().Inicio + r.last().Largo;
        else
            hastaElFin = true; // never seen: the rest laid out whole, as short entries are
    }
    return r;
}

/// The lines a text shows, laid out as printed, each with its top below the
/// first one's and where its layout's text starts in Texto.
struct TLineasMostradas
{
    struct TLinea
    {
        QTextLine Linea;
        double Y;
        int Inicio;
    };
    std::vector<std::unique_ptr<QTextLayout>> Disposiciones;
    std::vector<TLinea> Lineas;
    /// From the first line's top to the last one's bottom, in layout units.
    double Alto = 0;
};

TLineasMostradas lineasMostradas(const TTextoRpt &t)
{
    TLineasMostradas r;
    if (t.Lineas.isEmpty())
        return r;
    if (!t.Cortes.isEmpty()) {
        // Only the long entry's lines of this page, each on its own.
        double y = 0;
        for (qsizetype i = 0; i + 1 < t.Cortes.size(); ++i) {
            // Qt draws no blanks where it wraps a line, but would at the end of a text of its own.
            int fin = t.Cortes[i + 1];
            if (fin < t.Texto.size() && t.Texto.at(fin - 1) != QChar::LineSeparator)
                while (fin > t.Cortes[i] && t.Texto.at(fin - 1).isSpace())
                    --fin;
            auto lay = disponer(t, t.Cortes[i], fin, true);
            const QTextLine l = lay->lineAt(0);
            r.Lineas.push_back({l, y, t.Cortes[i]});
            y += l.height();
            r.Disposiciones.push_back(std::move(lay));
        }
        r.Alto = y;
        return r;
    }
    auto lay = disponer(t);
    if (t.PrimeraLinea < lay->lineCount()) {
        const double y0 = lay->lineAt(t.PrimeraLinea).y();
        for (int i = t.PrimeraLinea; i < t.PrimeraLinea + t.Lineas.size() && i < lay->lineCount(); ++i) {
            const QTextLine l = lay->lineAt(i);
            r.Lineas.push_back({l, l.y() - y0, 0});
            r.Alto = l.y() + l.height() - y0;
        }
    }
    r.Disposiciones.push_back(std::move(lay));
    return r;
}

/// Where the first line shown starts below the frame's top.
double desplazamientoY(const TTextoRpt &t, const TLineasMostradas &pLineas)
{
    if (!(t.Alineacion & Qt::AlignVCenter) || pLineas.Lineas.empty())
        return TRptErrores::HolguraY;
    return (t.Marco.height() - pLineas.Alto * MmPorUnidad) / 2;
}

/// Fills the lines of a header or footer text; one that grows takes the height
/// of all its lines, a fixed one shows those that fit. Returns the growth.
double ajustar(TTextoRpt &t, bool pBoCrece)
{
    const auto lay = disponer(t);
    const double interior = t.Marco.height() - 2 * TRptErrores::HolguraY;
    double alto = 0;
    t.PrimeraLinea = 0;
    t.Lineas.clear();
    for (int i = 0; i < lay->lineCount(); ++i) {
        const double h = altoLinea(*lay, i);
        // The first line is kept even if it is taller than the frame, so a fixed text does not
        // vanish.
        if (!pBoCrece && !t.Lineas.isEmpty() && alto + h > interior + Casi)
            break;
        alto += h;
        t.Lineas << textoLinea(t, lay->lineAt(i));
    }
    if (!pBoCrece || alto <= interior + Casi)
        return 0;
    // Growth is measured from the inner height. A 5 mm frame has 4.4 mm inside; two lines of 4 mm
    // need 8 mm, so it grows by 3.6 mm to 8.6 mm.
    const double crece = alto - interior;
    t.Marco.setHeight(t.Marco.height() + crece);
    return crece;
}

TTextoRpt texto(TClase pClase, double x, double y, double ancho, double alto, const QString &pStTexto, double pPuntos,
                bool pBoNegrita = true, Qt::Alignment pAlineacion = Qt::AlignLeft | Qt::AlignTop)
{
    TTextoRpt t;
    t.Clase = pClase;
    // Coordinates come in relative to the margins and are stored from the page corner: x 170, y 8
    // becomes 180, 18.
    t.Marco = QRectF(TRptErrores::Margen + x, TRptErrores::Margen + y, ancho, alto);
    t.Texto = pStTexto;
    t.Puntos = pPuntos;
    t.Negrita = pBoNegrita;
    t.Alineacion = pAlineacion;
    return t;
}

QString textoPagina(int pInPagina) { return T("Página: %1").arg(pInPagina); }

/// The page header; an item that grows pushes down those below it that share
/// its columns, as the report engine shifts them. Returns the header's height.
/// `pLogo` is the data's picture, decoded once for every page to share.
double encabezado(const TDatosRptErrores &d, const QImage &pLogo, int pInPagina, TPaginaRpt &pPagina)
{
    const Qt::Alignment centrado = Qt::AlignLeft | Qt::AlignVCenter;
    QList<TTextoRpt> textos = {
        texto(TClase::Empresa, 40, 3, 120, 5, d.NomEmpr, 10),
        texto(TClase::Nit, 110, 8, 50, 4, T("NIT: ") + d.NitEmpr, 8),
        texto(TClase::Pagina, 170, 8, 26, 4, textoPagina(pInPagina), 6, true, centrado),
        texto(TClase::Titulo, 40, 12, 120, 4, d.TituloReporte, 8),
        texto(TClase::Fecha, 170, 12, 26, 4, T("Fecha: ") + rtl::DateToStr(rtl::FromQDateTime(d.Momento)), 6, true, centrado),
        texto(TClase::Definicion, 40, 16, 120, 4, d.RptDefinicion, 8),
        texto(TClase::Hora, 170, 16, 26, 4, T("Hora: ") + rtl::FormatDateTime(T("tt"), rtl::FromQDateTime(d.Momento)), 6, true,
              centrado),
    };
    double fondo = TRptErrores::Margen + TRptErrores::AltoEncabezado;
    for (qsizetype i = 0; i < textos.size(); ++i) {
        TTextoRpt &t = textos[i];
        const double base = t.Marco.bottom();
        const bool crece = t.Clase == TClase::Empresa || t.Clase == TClase::Titulo || t.Clase == TClase::Definicion;
        const double crecio = ajustar(t, crece);
        if (crecio > 0)
            for (TTextoRpt &otro : textos)
                if (&otro != &t && otro.Marco.top() >= base - Casi && otro.Marco.left() < t.Marco.right() - Casi &&
                    otro.Marco.right() > t.Marco.left() + Casi)
                    otro.Marco.translate(0, crecio);
        fondo = std::max(fondo, t.Marco.bottom());
    }
    pPagina.Textos << textos;

    pPagina.MarcoLogo = QRectF(TRptErrores::Margen, TRptErrores::Margen, 40, 25);
    if (!pLogo.isNull()) {
        QSizeF tam = QSizeF(pLogo.size()).scaled(pPagina.MarcoLogo.size(), Qt::KeepAspectRatio);
        pPagina.DestinoLogo = QRectF(QPointF(), tam);
        pPagina.DestinoLogo.moveCenter(pPagina.MarcoLogo.center());
        pPagina.Logo = pLogo;
    }
    return fondo - TRptErrores::Margen;
}

void pie(const TDatosRptErrores &d, TPaginaRpt &pPagina)
{
    // Measured from the top margin, because texto adds the margin itself: 279.4 - 20 - 7 = 252.4.
    // The rule is not made by texto, so it adds the margin by hand and lands at 263.4 mm from the
    // page's top.
    const double y = TRptErrores::AltoPagina - 2 * TRptErrores::Margen - TRptErrores::AltoPie;
    const double tercio = TRptErrores::AnchoBanda / 3;
    pPagina.Reglas << QLineF(TRptErrores::Margen, TRptErrores::Margen + y + 1, TRptErrores::Margen + TRptErrores::AnchoBanda,
                             TRptErrores::Margen + y + 1);
    const Qt::Alignment arriba = Qt::AlignTop;
    QList<TTextoRpt> textos = {
        texto(TClase::Pie, 0, y + 1.5, tercio, 4, T("Programa: ") + d.NomProg, 7, false, Qt::AlignLeft | arriba),
        texto(TClase::Pie, tercio, y + 1.5, tercio, 4, T("Usuario: ") + d.CodUsua, 7, false, Qt::AlignHCenter | arriba),
        texto(TClase::Pie, 2 * tercio, y + 1.5, tercio, 4, T("Quelma - Recursos Humanos y Nómina"), 7, false,
              Qt::AlignRight | arriba),
    };
    for (TTextoRpt &t : textos)
        ajustar(t, false);
    pPagina.Textos << textos;
}

QColor colorLineaImpar()
{
    // Red is the lowest byte, the reverse of the usual RGB order. The present value is 0xE9E9E9, a
    // light grey with 233 in all three channels.
    constexpr int c = TRptErrores::ColorLineaImpar;
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

/// The entries of both bands on pages made by `pNuevaPagina`, which returns
/// the top and bottom of the new page's data area.
class TColocador
{
public:
    TColocador(QList<TPaginaRpt> &pPaginas, std::function<QPair<double, double>()> pNuevaPagina)
        : FPaginas(pPaginas), FNuevaPagina(std::move(pNuevaPagina))
    {
        // The first page is made here, before any entry arrives, so a report without entries still
        // has one page.
        pasar();
    }

    /// The entries of a band, in order. Breaking them into lines is most of the
    /// time of a long report, and each is broken on its own: a band of many is
    /// broken by a few threads, a block at a time, and placed in order after.
    void Banda(int pBanda, const QStringList &pEntradas)
    {
        const qsizetype total = pEntradas.size();
        const int hilos = total < EntradasParaHilos ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, MaximoHilos));
        for (qsizetype bloque = 0; bloque < total; bloque += EntradasPorBloque) {
            const qsizetype n = std::min(EntradasPorBloque, total - bloque);
            std::vector<TEntradaPartida> partidas(static_cast<size_t>(n));
            std::vector<std::exception_ptr> fallos(static_cast<size_t>(hilos));
            const auto partir = [&](int pHilo) {
                try {
                    for (qsizetype i = n * pHilo / hilos; i < n * (pHilo + 1) / hilos; ++i)
                        partidas[size_t(i)] = partirEntrada(pEntradas[bloque + i]);
                } catch (...) {
                    fallos[size_t(pHilo)] = std::current_exception();
                }
            };
            {
                std::vector<std::jthread> otros;
                std::vector<int> aqui{0};
                for (int h = 1; h < hilos; ++h) {
                    try {
                        otros.emplace_back(partir, h);
                    } catch (const std::system_error &) {
                        aqui.push_back(h); // no thread to spare: this one does that part too
                    }
                }
                for (int h : aqui)
                    partir(h);
            }
            for (const std::exception_ptr &f : fallos)
                if (f)
                    std::rethrow_exception(f);
            for (qsizetype i = 0; i < n; ++i)
                Entrada(pBanda, int(bloque + i) + 1, partidas[size_t(i)]);
        }
    }

private:
    void pasar()
    {
        // The callback must have added its page to FPaginas by the time it returns, since Entrada
        // puts its pieces on the last page of that list.
        const auto [arriba, abajo] = FNuevaPagina();
        FY = FArriba = arriba;
        FAbajo = abajo;
    }

    static constexpr qsizetype EntradasParaHilos = 1000;
    static constexpr qsizetype EntradasPorBloque = 8192;
    static constexpr unsigned MaximoHilos = 4;

    /// An entry as printed, with its lines.
    struct TEntradaPartida
    {
        TTextoRpt Texto;
        QList<TLineaEntrada> Lineas;
    };

    static TEntradaPartida partirEntrada(const QString &pStEntrada)
    {
        TEntradaPartida r;
        TTextoRpt &t = r.Texto;
        t.Clase = TClase::Entrada;
        t.Marco = QRectF(TRptErrores::Margen, 0, TRptErrores::AnchoBanda, 0);
        t.Texto = TRptErrores::TextoDeEntrada(pStEntrada, t.Negritas);
        r.Lineas = lineasDeEntrada(t);
        return r;
    }

    void Entrada(int pBanda, int pLinea, TEntradaPartida &pEntrada)
    {
        TTextoRpt &t = pEntrada.Texto;
        const QList<TLineaEntrada> &lineas = pEntrada.Lineas;
        t.Banda = pBanda;
        t.Linea = pLinea;
        if (pLinea % 2 != 0)
            t.Fondo = colorLineaImpar();
        const int total = std::max(1, int(lineas.size()));
        int desde = 0;
        while (desde < total) {
            const double libre = FAbajo - FY;
            double alto = 2 * TRptErrores::HolguraY;
            int caben = 0;
            while (desde + caben < total) {
                const double h = lineas.isEmpty() ? 0 : lineas[desde + caben].Alto * MmPorUnidad;
                if (alto + h > libre + Casi)
                    break;
                alto += h;
                ++caben;
            }
            const bool todas = desde + caben == total;
            if (todas && desde == 0)
                alto = std::max(alto, TRptErrores::AltoBanda);
            if (caben == 0 || (todas && alto > libre + Casi)) {
                if (FY > FArriba + Casi) {
                    pasar();
                    continue;
                }
                // Not even one line fits on an empty page: it goes there all the same.
                caben = std::max(caben, 1);
            }
            TTextoRpt pedazo = t;
            pedazo.Marco.setTop(FY);
            pedazo.Marco.setHeight(alto);
            pedazo.PrimeraLinea = desde;
            for (int i = desde; i < desde + caben && i < lineas.size(); ++i)
                pedazo.Lineas << textoLinea(t, lineas[i].Inicio, lineas[i].Largo);
            if (t.Texto.size() > CaracteresPorTramo && !pedazo.Lineas.isEmpty()) {
                for (int i = desde; i < desde + pedazo.Lineas.size(); ++i)
                    pedazo.Cortes << lineas[i].Inicio;
                pedazo.Cortes << pedazo.Cortes.last() + lineas[desde + int(pedazo.Lineas.size()) - 1].Largo;
            }
            pedazo.SigueDeAntes = desde > 0;
            pedazo.SigueDespues = desde + caben < total;
            FPaginas.last().Textos << pedazo;
            FY += alto;
            desde += caben;
            if (desde < total)
                pasar();
        }
    }

    QList<TPaginaRpt> &FPaginas;
    std::function<QPair<double, double>()> FNuevaPagina;
    double FArriba = 0;
    double FY = 0;
    double FAbajo = 0;
};

void pintarTexto(QPainter &p, const TTextoRpt &t)
{
    if (t.Fondo.isValid())
        p.fillRect(t.Marco, t.Fondo);
    const TLineasMostradas lineas = lineasMostradas(t);
    if (lineas.Lineas.empty())
        return;
    p.save();
    p.setClipRect(t.Marco, Qt::IntersectClip);
    p.translate(t.Marco.left() + TRptErrores::HolguraX, t.Marco.top() + desplazamientoY(t, lineas));
    p.scale(MmPorUnidad, MmPorUnidad);
    p.setPen(Qt::black);
    for (const auto &l : lineas.Lineas)
        l.Linea.draw(&p, QPointF(0, l.Y - l.Linea.y()));
    p.restore();
}

void imprimir(QPagedPaintDevice &d, const QList<TPaginaRpt> &pPaginas)
{
    QPainter p;
    if (!p.begin(&d))
        throw rtl::EInOutError(T("No se pudo empezar a imprimir el reporte de errores."));
    const QPageLayout disposicion = d.pageLayout();
    const QRectF papel = disposicion.fullRect(QPageLayout::Millimeter);
    const QRectF pintable = disposicion.paintRect(QPageLayout::Millimeter);
    // Never above 1, so larger paper does not enlarge the page. On A4, 210 / 215.9 gives 0.973;
    // the page is then about 271.8 mm high and sits about 12.6 mm below the paper's top.
    const double escala = std::min({1.0, papel.width() / TRptErrores::AnchoPagina, papel.height() / TRptErrores::AltoPagina});
    const double pxPorMm = d.logicalDpiX() / 25.4;
    for (qsizetype i = 0; i < pPaginas.size(); ++i) {
        // Painting begins on the first page, so a new one is requested from the second on.
        if (i > 0 && !d.newPage()) {
            p.end();
            throw rtl::EInOutError(T("No se pudo pasar a la página %1 del reporte de errores.").arg(i + 1));
        }
        // Saving and restoring around each page keeps its scale and offset from piling up on the
        // next.
        p.save();
        p.scale(pxPorMm, pxPorMm);
        // The painter starts at the printable area; the page is placed on the paper.
        p.translate(-pintable.left() + (papel.width() - TRptErrores::AnchoPagina * escala) / 2,
                    -pintable.top() + (papel.height() - TRptErrores::AltoPagina * escala) / 2);
        p.scale(escala, escala);
        TRptErrores::PintarPagina(p, pPaginas[i]);
        p.restore();
    }
    if (!p.end())
        throw rtl::EInOutError(T("No se pudo terminar de imprimir el reporte de errores."));
}

/// The picture as a JPEG of the export's quality shows it, on white.
QImage conCalidadPdf(const QImage &pImagen)
{
    // JPEG has no transparency, so the picture is first laid on white; clear areas would otherwise
    // lose their look.
    QImage plana(pImagen.size(), QImage::Format_RGB32);
    plana.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, which finishes the drawing
    // before the image is encoded.
    QPainter(&plana).drawImage(0, 0, pImagen);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(TRptErrores::CalidadPdf);
    QImage r;
    if (w.write(plana) && r.loadFromData(jpeg, "JPEG"))
        return r;
    // If encoding or reading back fails, the flattened picture is used as it is.
    return plana;
}

/// The pages with their pictures as the PDF shows them: each picture is converted
/// once and stays shared, so the PDF holds it once and not once a page.
QList<TPaginaRpt> conLogosPdf(QList<TPaginaRpt> pPaginas)
{
    QImage original, convertido;
    for (TPaginaRpt &p : pPaginas) {
        if (p.Logo.isNull())
            continue;
        if (p.Logo.cacheKey() != original.cacheKey()) {
            original = p.Logo;
            convertido = conCalidadPdf(original);
        }
        p.Logo = convertido;
    }
    return pPaginas;
}

QByteArray cadenaPdf(const QString &s)
{
    // A hexadecimal string in UTF-16 with its byte order mark, which needs no escaping of
    // parentheses or accents: "Añ" becomes <FEFF004100F1>.
    QByteArray r = "<FEFF";
    for (QChar c : s)
        r += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return r + '>';
}

/// Qt writes no author nor subject: the document information is written again
/// as an incremental update with them, the way PDF files are amended.
void completarInformacion(QByteArray &pPdf, const QString &pStTitulo)
{
    const auto fallo = [] { return rtl::EInOutError(T("El PDF del reporte de errores quedó incompleto.")); };
    // Searches from the end, because the last trailer is the one in force. The earlier bytes stay
    // as they are, so the offsets in the existing table remain valid.
    const qsizetype trailer = pPdf.lastIndexOf("trailer");
    const qsizetype inicioXref = pPdf.lastIndexOf("startxref");
    if (trailer < 0 || inicioXref < trailer)
        throw fallo();
    const QString cola = QString::fromLatin1(pPdf.mid(trailer));
    // Returns the number captured by the pattern, or -1 when it is not found, which the check
    // below turns into an exception.
    const auto numero = [&](const char *pClave) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pClave)).match(cola);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    const qint64 tamano = numero(R"(/Size\s+(\d+))");
    const qint64 raiz = numero(R"(/Root\s+(\d+)\s+0\s+R)");
    const qint64 anterior = numero(R"(startxref\s+(\d+))");
    if (tamano < 1 || raiz < 1 || anterior < 0)
        throw fallo();
    // /Size is one more than the highest object number, so it is the first free one: with a size
    // of 20 the new object is 20 and the new size 21.
    const qint64 info = tamano;
    if (!pPdf.endsWith('\n'))
        pPdf += '\n';
    // Taken after the line break and before the object is appended, since the table needs the
    // exact byte where the object starts.
    const qint64 posicion = pPdf.size();
    pPdf += QByteArray::number(info) + " 0 obj\n<<\n/Title " + cadenaPdf(pStTitulo) + "\n/Author " + cadenaPdf(T("CNmPncor")) +
            "\n/Subject " + cadenaPdf(T("Reporte de errores")) + "\n/Creator " + cadenaPdf(T("CNmPncor")) + "\n/Producer " +
            cadenaPdf(T("CNmPncor (Qt %1)").arg(QString::fromLatin1(qVersion()))) + "\n>>\nendobj\n";
    const qint64 xref = pPdf.size();
    // The format wants table entries of exactly 20 bytes: ten digits of offset, five of
    // generation, the letter and the separators, including the blank before the line break.
    pPdf += "xref\n" + QByteArray::number(info) + " 1\n" + QByteArray::number(posicion).rightJustified(10, '0') + " 00000 n \n";
    // /Prev links to the earlier table, where readers find all the other objects; /Root must be
    // repeated because this trailer now comes first.
    pPdf += "trailer\n<<\n/Size " + QByteArray::number(info + 1) + "\n/Info " + QByteArray::number(info) + " 0 R\n/Root " +
            QByteArray::number(raiz) + " 0 R\n/Prev " + QByteArray::number(anterior) + "\n>>\nstartxref\n" +
            QByteArray::number(xref) + "\n%%EOF\n";
}

} // namespace

TRptErrores::TRptErrores() = default;

TRptErrores::~TRptErrores() = default;

QString TRptErrores::FamiliaFuente()
{
    // Looked up once and kept, so the layout does not change font between preparing, painting and
    // searching.
    static const QString familia = [] {
        const QStringList instaladas = QFontDatabase::families();
        if (instaladas.contains(T("Arial"), Qt::CaseInsensitive))
            return T("Arial");
        if (instaladas.contains(T("Liberation Sans"), Qt::CaseInsensitive))
            return T("Liberation Sans");
        return T("Arial"); // fontconfig gives its nearest match
    }();
    return familia;
}

QString TRptErrores::TextoDeEntrada(const QString &pStEntrada, QList<QPair<int, int>> &pNegritas)
{
    pNegritas.clear();
    QString r;
    r.reserve(pStEntrada.size());
    // Nesting depth of open tags; a run goes from the outermost opening to its matching close.
    // "a<b>b<b>c</b>d</b>e" gives "abcde" with one run, start 1 and length 3. Positions count in
    // the result, without the tags.
    int abiertas = 0;
    int inicio = 0;
    const auto cerrar = [&] {
        if (r.size() > inicio)
            pNegritas << qMakePair(inicio, int(r.size()) - inicio);
    };
    for (qsizetype i = 0; i < pStEntrada.size(); ++i) {
        const QStringView resto = QStringView(pStEntrada).mid(i);
        if (resto.startsWith(u"<b>")) {
            if (abiertas++ == 0)
                inicio = int(r.size());
            i += 2;
        } else if (resto.startsWith(u"</b>")) {
            // A closing tag with nothing open is dropped from the text and has no other effect.
            if (abiertas > 0 && --abiertas == 0)
                cerrar();
            i += 3;
        } else if (resto.front() == u'\r' || resto.front() == u'\n') {
            // A carriage return and line feed together count as one break, not two.
            if (resto.startsWith(u"\r\n"))
                ++i;
            r += QChar::LineSeparator;
        } else {
            r += resto.front();
        }
    }
    // A tag left open makes the rest of the entry bold.
    if (abiertas > 0)
        cerrar();
    return r;
}

TDatosRptErrores TRptErrores::LeerDatos() const
{
    TDatosRptErrores d;
    const auto variable = [this](const char16_t *pNombre) {
        rtl::Variant v;
        if (OnGetValue)
            OnGetValue(QString::fromUtf16(pNombre), v);
        // Without a handler, or when it leaves the value unset, the variable prints as empty text.
        return v.isClear() ? QString() : v.toString();
    };
    d.CodUsua = variable(u"gStCodUsua");
    d.NomProg = variable(u"gStNomProg");
    d.TituloReporte = variable(u"gStTituloReporte");
    d.RptDefinicion = variable(u"gStRptDefinicion");
    if (QryGnEmpre && QryGnEmpre->Active() && !QryGnEmpre->IsEmpty()) {
        d.NomEmpr = rtl::TrimRight(QryGnEmpre->FieldByName(T("NOM_EMPR")).AsString());
        const rtl::TField &nit = QryGnEmpre->FieldByName(T("NIT_EMPR"));
        if (!nit.IsNull())
            d.NitEmpr = nit.AsVariant().isNumeric() ? rtl::FormatFloat(QString(), nit.AsFloat()) : rtl::Trim(nit.AsString());
        const rtl::TField &logo = QryGnEmpre->FieldByName(T("BMP_REPO"));
        if (!logo.IsNull())
            d.BmpRepo = logo.AsBytes();
    }
    const auto banda = [](rtl::TDataSet *pDatos) {
        QStringList r;
        if (!pDatos || !pDatos->Active())
            return r;
        // Leaves the dataset past its last record; a caller that needs its place must keep it
        // before calling.
        for (pDatos->First(); !pDatos->Eof(); pDatos->Next())
            r << pDatos->FieldByName(T("TXT_ERRO")).AsString();
        return r;
    };
    d.Errores = banda(CdsRptErrores);
    d.ErroresBd = banda(QryGnDloge);
    // Read once for the whole report, so its pages all carry the same time even if preparing takes
    // a while.
    d.Momento = FMomento.isValid() ? FMomento : QDateTime::currentDateTime();
    return d;
}

void TRptErrores::Limpiar()
{
    // The attached preview and the fixed moment are kept for the next report.
    FPaginas.clear();
    FDatos = {};
}

void TRptErrores::PrepareReport()
{
    // Clearing first means that a failure while reading the data leaves no pages of an earlier
    // report to be shown or printed.
    Limpiar();
    Preparar(LeerDatos());
}

void TRptErrores::ShowReport()
{
    if (!FVista)
        throw rtl::Exception(T("No hay pantalla para la vista previa del reporte de errores."));
    PrepareReport();
    FVista->Mostrar(*this);
}

void TRptErrores::Preparar(const TDatosRptErrores &pDatos)
{
    exigirInterfaz();
    FPaginas.clear();
    FDatos = pDatos;
    const QImage logo = QImage::fromData(FDatos.BmpRepo);
    // Pages differ only in their number: the first one's header and footer are
    // shared by the others, which lay out their number alone.
    TPaginaRpt primera;
    double alto = 0;
    const auto nuevaPagina = [&] {
        TPaginaRpt pagina;
        if (FPaginas.isEmpty()) {
            pagina.Numero = 1;
            alto = encabezado(FDatos, logo, pagina.Numero, pagina);
            pie(FDatos, pagina);
            primera = pagina;
        } else {
            pagina = primera;
            pagina.Numero = int(FPaginas.size()) + 1;
            for (TTextoRpt &t : pagina.Textos)
                if (t.Clase == TClase::Pagina) {
                    t.Texto = textoPagina(pagina.Numero);
                    ajustar(t, false);
                }
        }
        FPaginas << pagina;
        return qMakePair(Margen + alto, AltoPagina - Margen - AltoPie);
    };
    TColocador colocador(FPaginas, nuevaPagina);
    colocador.Banda(1, FDatos.Errores);
    colocador.Banda(2, FDatos.ErroresBd);
}

void TRptErrores::PintarPagina(QPainter &pPainter, const TPaginaRpt &pPagina)
{
    pPainter.save();
    // Lossless rendering stops the PDF engine from compressing pictures itself; the export has
    // already given them their JPEG quality.
    pPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform |
                            QPainter::LosslessImageRendering);
    if (!pPagina.Logo.isNull())
        pPainter.drawImage(pPagina.DestinoLogo, pPagina.Logo);
    pPainter.setPen(QPen(QColor(128, 128, 128), 0.2));
    for (const QLineF &r : pPagina.Reglas)
        pPainter.drawLine(r);
    for (const TTextoRpt &t : pPagina.Textos)
        pintarTexto(pPainter, t);
    pPainter.restore();
}

void TRptErrores::Imprimir(QPagedPaintDevice &pDispositivo) const { imprimir(pDispositivo, FPaginas); }

void TRptErrores::ExportarPdf(const QString &pStRuta) const { ExportarPdf(rtl::TDestino::Revisar(pStRuta)); }

void TRptErrores::ExportarPdf(const rtl::TDestino &pDestino) const
{
    const QList<TPaginaRpt> paginas = conLogosPdf(FPaginas);
    const QString titulo = rtl::Trim(FDatos.TituloReporte).isEmpty() ? T("Reporte de errores") : FDatos.TituloReporte;
    QByteArray pdf;
    {
        QBuffer memoria(&pdf);
        memoria.open(QIODevice::WriteOnly);
        QPdfWriter w(&memoria);
        w.setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
        w.setTitle(titulo);
        w.setCreator(T("CNmPncor"));
        w.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        imprimir(w, paginas);
    }
    completarInformacion(pdf, titulo);
    rtl::TArchivoNuevo archivo(pDestino);
    archivo.Escribir(pdf.constData(), pdf.size());
    archivo.Confirmar();
}

QList<TCoincidenciaRpt> TRptErrores::Buscar(const QString &pStTexto) const
{
    QList<TCoincidenciaRpt> r;
    if (pStTexto.isEmpty())
        return r;
    for (qsizetype n = 0; n < FPaginas.size(); ++n) {
        QList<TCoincidenciaRpt> enPagina;
        for (const TTextoRpt &t : FPaginas[n].Textos) {
            const TLineasMostradas lineas = lineasMostradas(t);
            const double dy = desplazamientoY(t, lineas);
            for (const auto &[l, y, inicio] : lineas.Lineas) {
                const QString linea = t.Texto.mid(inicio + l.textStart(), l.textLength());
                for (qsizetype at = linea.indexOf(pStTexto, 0, Qt::CaseInsensitive); at >= 0;
                     at = linea.indexOf(pStTexto, at + 1, Qt::CaseInsensitive)) {
                    const double x0 = l.cursorToX(l.textStart() + int(at));
                    const double x1 = l.cursorToX(l.textStart() + int(at + pStTexto.size()));
                    const QRectF marco(t.Marco.left() + HolguraX + std::min(x0, x1) * MmPorUnidad,
                                       t.Marco.top() + dy + y * MmPorUnidad, std::abs(x1 - x0) * MmPorUnidad,
                                       l.height() * MmPorUnidad);
                    enPagina << TCoincidenciaRpt{int(n), marco};
                }
            }
        }
        std::stable_sort(enPagina.begin(), enPagina.end(), [](const TCoincidenciaRpt &a, const TCoincidenciaRpt &b) {
            return a.Marco.top() < b.Marco.top() - Casi ||
                   (std::abs(a.Marco.top() - b.Marco.top()) <= Casi && a.Marco.left() < b.Marco.left());
        });
        r << enPagina;
    }
    return r;
}
