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
#include <memory>

using rtl::T;
using TClase = TTextoRpt::TClase;

namespace {

// Texts are laid out once for a device of this resolution, whatever they are
// painted on: the lines break in the same places on the screen, the printer and the PDF.
constexpr int PuntosPorPulgada = 1200;
constexpr double MmPorUnidad = 25.4 / PuntosPorPulgada;
constexpr double Casi = 1e-6;

const QPaintDevice &referencia()
{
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

std::unique_ptr<QTextLayout> disponer(const TTextoRpt &t)
{
    auto lay = std::make_unique<QTextLayout>(t.Texto, fuente(t.Puntos, t.Negrita), &referencia());
    QTextOption opcion(t.Alineacion & Qt::AlignHorizontal_Mask);
    // A word wider than the memo breaks anywhere rather than running out of it.
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lay->setTextOption(opcion);
    QList<QTextLayout::FormatRange> formatos;
    for (const auto &[inicio, largo] : t.Negritas) {
        QTextLayout::FormatRange r;
        r.start = inicio;
        r.length = largo;
        r.format.setFontWeight(QFont::Bold);
        formatos << r;
    }
    lay->setFormats(formatos);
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

QString textoLinea(const TTextoRpt &t, const QTextLine &l)
{
    QString s = t.Texto.mid(l.textStart(), l.textLength());
    while (!s.isEmpty() && (s.back() == QChar::LineSeparator || s.back().isSpace()))
        s.chop(1);
    return s;
}

/// The lines shown, their height, and where the first one starts below the frame's top.
double desplazamientoY(const TTextoRpt &t, const QTextLayout &pLay)
{
    if (!(t.Alineacion & Qt::AlignVCenter) || t.Lineas.isEmpty())
        return TRptErrores::HolguraY;
    const QTextLine primera = pLay.lineAt(t.PrimeraLinea);
    const QTextLine ultima = pLay.lineAt(t.PrimeraLinea + int(t.Lineas.size()) - 1);
    const double alto = (ultima.y() + ultima.height() - primera.y()) * MmPorUnidad;
    return (t.Marco.height() - alto) / 2;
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
        if (!pBoCrece && !t.Lineas.isEmpty() && alto + h > interior + Casi)
            break;
        alto += h;
        t.Lineas << textoLinea(t, lay->lineAt(i));
    }
    if (!pBoCrece || alto <= interior + Casi)
        return 0;
    const double crece = alto - interior;
    t.Marco.setHeight(t.Marco.height() + crece);
    return crece;
}

TTextoRpt texto(TClase pClase, double x, double y, double ancho, double alto, const QString &pStTexto, double pPuntos,
                bool pBoNegrita = true, Qt::Alignment pAlineacion = Qt::AlignLeft | Qt::AlignTop)
{
    TTextoRpt t;
    t.Clase = pClase;
    t.Marco = QRectF(TRptErrores::Margen + x, TRptErrores::Margen + y, ancho, alto);
    t.Texto = pStTexto;
    t.Puntos = pPuntos;
    t.Negrita = pBoNegrita;
    t.Alineacion = pAlineacion;
    return t;
}

/// The page header; an item that grows pushes down those below it that share
/// its columns, as the report engine shifts them. Returns the header's height.
double encabezado(const TDatosRptErrores &d, int pInPagina, TPaginaRpt &pPagina)
{
    const Qt::Alignment centrado = Qt::AlignLeft | Qt::AlignVCenter;
    QList<TTextoRpt> textos = {
        texto(TClase::Empresa, 40, 3, 120, 5, d.NomEmpr, 10),
        texto(TClase::Nit, 110, 8, 50, 4, T("NIT: ") + d.NitEmpr, 8),
        texto(TClase::Pagina, 170, 8, 26, 4, T("Página: %1").arg(pInPagina), 6, true, centrado),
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
    const QImage logo = QImage::fromData(d.BmpRepo);
    if (!logo.isNull()) {
        QSizeF tam = QSizeF(logo.size()).scaled(pPagina.MarcoLogo.size(), Qt::KeepAspectRatio);
        pPagina.DestinoLogo = QRectF(QPointF(), tam);
        pPagina.DestinoLogo.moveCenter(pPagina.MarcoLogo.center());
        pPagina.Logo = logo;
    }
    return fondo - TRptErrores::Margen;
}

void pie(const TDatosRptErrores &d, TPaginaRpt &pPagina)
{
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
        pasar();
    }

    void Banda(int pBanda, const QStringList &pEntradas)
    {
        for (qsizetype n = 0; n < pEntradas.size(); ++n)
            Entrada(pBanda, int(n) + 1, pEntradas[n]);
    }

private:
    void pasar()
    {
        const auto [arriba, abajo] = FNuevaPagina();
        FY = FArriba = arriba;
        FAbajo = abajo;
    }

    void Entrada(int pBanda, int pLinea, const QString &pStEntrada)
    {
        TTextoRpt t;
        t.Clase = TClase::Entrada;
        t.Marco = QRectF(TRptErrores::Margen, 0, TRptErrores::AnchoBanda, 0);
        t.Texto = TRptErrores::TextoDeEntrada(pStEntrada, t.Negritas);
        t.Banda = pBanda;
        t.Linea = pLinea;
        if (pLinea % 2 != 0)
            t.Fondo = colorLineaImpar();
        const auto lay = disponer(t);
        const int total = std::max(1, lay->lineCount());
        int desde = 0;
        while (desde < total) {
            const double libre = FAbajo - FY;
            double alto = 2 * TRptErrores::HolguraY;
            int caben = 0;
            while (desde + caben < total) {
                const double h = lay->lineCount() ? altoLinea(*lay, desde + caben) : 0;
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
            for (int i = desde; i < desde + caben && i < lay->lineCount(); ++i)
                pedazo.Lineas << textoLinea(t, lay->lineAt(i));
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
    if (t.Lineas.isEmpty())
        return;
    const auto lay = disponer(t);
    if (t.PrimeraLinea >= lay->lineCount())
        return;
    const double y0 = lay->lineAt(t.PrimeraLinea).y();
    p.save();
    p.setClipRect(t.Marco, Qt::IntersectClip);
    p.translate(t.Marco.left() + TRptErrores::HolguraX, t.Marco.top() + desplazamientoY(t, *lay));
    p.scale(MmPorUnidad, MmPorUnidad);
    p.setPen(Qt::black);
    for (int i = t.PrimeraLinea; i < t.PrimeraLinea + t.Lineas.size() && i < lay->lineCount(); ++i)
        lay->lineAt(i).draw(&p, QPointF(0, -y0));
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
    const double escala = std::min({1.0, papel.width() / TRptErrores::AnchoPagina, papel.height() / TRptErrores::AltoPagina});
    const double pxPorMm = d.logicalDpiX() / 25.4;
    for (qsizetype i = 0; i < pPaginas.size(); ++i) {
        if (i > 0 && !d.newPage()) {
            p.end();
            throw rtl::EInOutError(T("No se pudo pasar a la página %1 del reporte de errores.").arg(i + 1));
        }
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
    QImage plana(pImagen.size(), QImage::Format_RGB32);
    plana.fill(Qt::white);
    QPainter(&plana).drawImage(0, 0, pImagen);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(TRptErrores::CalidadPdf);
    QImage r;
    if (w.write(plana) && r.loadFromData(jpeg, "JPEG"))
        return r;
    return plana;
}

QByteArray cadenaPdf(const QString &s)
{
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
    const qsizetype trailer = pPdf.lastIndexOf("trailer");
    const qsizetype inicioXref = pPdf.lastIndexOf("startxref");
    if (trailer < 0 || inicioXref < trailer)
        throw fallo();
    const QString cola = QString::fromLatin1(pPdf.mid(trailer));
    const auto numero = [&](const char *pClave) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pClave)).match(cola);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    const qint64 tamano = numero(R"(/Size\s+(\d+))");
    const qint64 raiz = numero(R"(/Root\s+(\d+)\s+0\s+R)");
    const qint64 anterior = numero(R"(startxref\s+(\d+))");
    if (tamano < 1 || raiz < 1 || anterior < 0)
        throw fallo();
    const qint64 info = tamano;
    if (!pPdf.endsWith('\n'))
        pPdf += '\n';
    const qint64 posicion = pPdf.size();
    pPdf += QByteArray::number(info) + " 0 obj\n<<\n/Title " + cadenaPdf(pStTitulo) + "\n/Author " + cadenaPdf(T("CNmPncor")) +
            "\n/Subject " + cadenaPdf(T("Reporte de errores")) + "\n/Creator " + cadenaPdf(T("CNmPncor")) + "\n/Producer " +
            cadenaPdf(T("CNmPncor (Qt %1)").arg(QString::fromLatin1(qVersion()))) + "\n>>\nendobj\n";
    const qint64 xref = pPdf.size();
    pPdf += "xref\n" + QByteArray::number(info) + " 1\n" + QByteArray::number(posicion).rightJustified(10, '0') + " 00000 n \n";
    pPdf += "trailer\n<<\n/Size " + QByteArray::number(info + 1) + "\n/Info " + QByteArray::number(info) + " 0 R\n/Root " +
            QByteArray::number(raiz) + " 0 R\n/Prev " + QByteArray::number(anterior) + "\n>>\nstartxref\n" +
            QByteArray::number(xref) + "\n%%EOF\n";
}

} // namespace

TRptErrores::TRptErrores() = default;

TRptErrores::~TRptErrores() = default;

QString TRptErrores::FamiliaFuente()
{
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
            if (abiertas > 0 && --abiertas == 0)
                cerrar();
            i += 3;
        } else if (resto.front() == u'\r' || resto.front() == u'\n') {
            if (resto.startsWith(u"\r\n"))
                ++i;
            r += QChar::LineSeparator;
        } else {
            r += resto.front();
        }
    }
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
        for (pDatos->First(); !pDatos->Eof(); pDatos->Next())
            r << pDatos->FieldByName(T("TXT_ERRO")).AsString();
        return r;
    };
    d.Errores = banda(CdsRptErrores);
    d.ErroresBd = banda(QryGnDloge);
    d.Momento = FMomento.isValid() ? FMomento : QDateTime::currentDateTime();
    return d;
}

void TRptErrores::Limpiar()
{
    FPaginas.clear();
    FDatos = {};
}

void TRptErrores::PrepareReport()
{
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
    const auto nuevaPagina = [this] {
        TPaginaRpt pagina;
        pagina.Numero = int(FPaginas.size()) + 1;
        const double alto = encabezado(FDatos, pagina.Numero, pagina);
        pie(FDatos, pagina);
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
    QList<TPaginaRpt> paginas = FPaginas;
    for (TPaginaRpt &p : paginas)
        if (!p.Logo.isNull())
            p.Logo = conCalidadPdf(p.Logo);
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
            if (t.Lineas.isEmpty())
                continue;
            const auto lay = disponer(t);
            if (t.PrimeraLinea >= lay->lineCount())
                continue;
            const double y0 = lay->lineAt(t.PrimeraLinea).y();
            const double dy = desplazamientoY(t, *lay);
            for (int i = t.PrimeraLinea; i < t.PrimeraLinea + t.Lineas.size() && i < lay->lineCount(); ++i) {
                const QTextLine l = lay->lineAt(i);
                const QString linea = t.Texto.mid(l.textStart(), l.textLength());
                for (qsizetype at = linea.indexOf(pStTexto, 0, Qt::CaseInsensitive); at >= 0;
                     at = linea.indexOf(pStTexto, at + 1, Qt::CaseInsensitive)) {
                    const double x0 = l.cursorToX(l.textStart() + int(at));
                    const double x1 = l.cursorToX(l.textStart() + int(at + pStTexto.size()));
                    const QRectF marco(t.Marco.left() + HolguraX + std::min(x0, x1) * MmPorUnidad,
                                       t.Marco.top() + dy + (l.y() - y0) * MmPorUnidad, std::abs(x1 - x0) * MmPorUnidad,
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
