/*
 * Checks the error report from its data to its pages, its search results, its painting and its
 * PDF. A test fills a TDatosRptErrores through Datos, calls Preparar, and then reads the pages:
 * lists of texts, each with its class, its frame in millimetres, its broken lines and, for
 * entries, its band and line. Long or numerous entries are compared with the same entry laid out
 * alone by LineasDe, so no line break is written down here as an expected value. Pedazos and
 * PedazosDe return pointers into the pages of Rpt, so they are asked for again after each
 * Preparar.
 */
#include "common/impresion.h"

#include "library/rpterrores.h"
#include "platform/core/text.h"

#include <QFontInfo>
#include <QImage>
#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using rtl::T;
using TClase = TTextoRpt::TClase;

namespace {

// Tolerance in millimetres for frame edges, which are sums of decimal heights and may differ in
// the last digits.
constexpr double Casi = 1e-6;
// The data area of every page: below the 25 mm header, above the footer.
constexpr double ArribaDatos = TRptErrores::Margen + TRptErrores::AltoEncabezado;
// An entry piece whose bottom passes this line has run into the footer.
constexpr double AbajoDatos = TRptErrores::AltoPagina - TRptErrores::Margen - TRptErrores::AltoPie;

// pInPalabras counts repeats of a five-word phrase, not words: Largo(1, 60) has 300 words after
// its code. The number in each phrase makes them all different, so a lost or repeated line shows
// up in a comparison.
QString Largo(int pInNumero, int pInPalabras)
{
    QString r = T("<b>%1:</b>  ").arg(pInNumero);
    for (int i = 0; i < pInPalabras; ++i)
        r += T("cuenta%1 sin centro de costo ").arg(i);
    // Without the last blank, joining the printed lines with one blank gives the text back
    // exactly.
    return r.trimmed();
}

/// Long entries of three kinds, of about pInCaracteres characters: a session's
/// messages in one row (line breaks and bold codes), a paragraph of words, and a
/// text with no blank to break at.
QString Renglones(int pInCaracteres)
{
    QString r;
    // The size is looked at before each message, so the text ends on a whole message, a little
    // beyond pInCaracteres. The line break goes before each message but the first, so splitting at
    // the breaks returns just the messages. Codes start at 5000: message 77 is 5077, which the
    // search test relies on.
    for (int i = 0; r.size() < pInCaracteres; ++i)
        r += T("%1<b>%2:</b>  La cuenta %3 del concepto %4 no tiene centro de costo para el empleado %5")
                 .arg(i ? T("\r\n") : QString())
                 .arg(5000 + i)
                 .arg(510500 + i * 7)
                 .arg(100 + i % 70)
                 .arg(79000000 + i);
    return r;
}

// No codes and no line breaks: single blanks are the only places to break at, so the lines joined
// with a blank must return the whole text.
QString Parrafo(int pInCaracteres)
{
    QString r;
    for (int i = 0; r.size() < pInCaracteres; ++i)
        r += T("cuenta%1 sin centro de costo ").arg(i);
    return r.trimmed();
}

QString SinBlancos(int pInCaracteres)
{
    QString r;
    // The product wraps at 32 bits and the factor is odd, so different values of i give different
    // groups. Each is padded to eight hexadecimal digits: 00000000, 9e3779b1 and so on, and 30000
    // characters take exactly 3750 groups.
    for (quint32 i = 0; r.size() < pInCaracteres; ++i)
        r += T("%1").arg(i * 2654435761u, 8, 16, QChar(u'0'));
    return r;
}

// Encodes a plain image in memory, so a test can hand over logo bytes of chosen proportions
// without a file on disk.
QByteArray Png(int pAncho, int pAlto)
{
    QImage i(pAncho, pAlto, QImage::Format_RGB32);
    i.fill(Qt::darkGreen);
    QByteArray r;
    QBuffer b(&r);
    b.open(QIODevice::WriteOnly);
    i.save(&b, "PNG");
    return r;
}

/// Records the texts a page paints, each run with where it starts on the page (mm).
class TTextosPintados : public QPaintDevice
{
public:
    struct TTrozo
    {
        // Already in page coordinates: the painter's transform has been applied.
        QPointF En;
        QString Texto;
    };
    QList<TTrozo> Trozos;

    QPaintEngine *paintEngine() const override { return &FMotor; }

protected:
    int metric(PaintDeviceMetric pMetrica) const override
    {
        switch (pMetrica) {
        // Pixels and millimetres give the same number, so one device unit is one millimetre and
        // painted positions can be compared directly with the frames.
        case PdmWidth:
        case PdmWidthMM:
            return int(TRptErrores::AnchoPagina);
        case PdmHeight:
        case PdmHeightMM:
            return int(TRptErrores::AltoPagina);
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt asks here for the ratio multiplied by its fixed scale; for a ratio of 1 that is
            // the scale itself.
            return int(devicePixelRatioFScale());
        default:
            return 25; // dots per inch, about one a millimetre: positions are taken in millimetres anyway
        }
    }

private:
    // Takes the painter's calls and keeps only the text; shapes and pictures are dropped. It
    // claims all features so that QPainter passes on text and transform directly instead of
    // emulating what an engine lacks. begin must return true, or the painter would not become
    // active.
    class TMotor : public QPaintEngine
    {
    public:
        explicit TMotor(TTextosPintados &pDestino) : QPaintEngine(QPaintEngine::AllFeatures), FDestino(pDestino) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawTextItem(const QPointF &p, const QTextItem &ti) override
        {
            // p is in the coordinates of the current transform, so it is mapped here; stored as it
            // comes, a text drawn after a translate would seem to lie elsewhere on the page.
            FDestino.Trozos.push_back({state->transform().map(p), ti.text()});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        TTextosPintados &FDestino;
    };
    // Mutable because paintEngine is const and must still return an engine that can be changed. It
    // keeps a reference to the device that contains it and writes to its Trozos.
    mutable TMotor FMotor{*this};
};

/// One entry's pieces, as laid out over the pages.
struct TPedazo
{
    // Index into Rpt.Paginas(), from 0: one less than the number printed on the page.
    int Pagina;
    const TTextoRpt *Texto;
};

class RptErrores : public testing::Test
{
protected:
    // Fixed names and time, so the header can be compared letter by letter. pErrores becomes band
    // 1 of the report and pErroresBd band 2.
    TDatosRptErrores Datos(const QStringList &pErrores = {}, const QStringList &pErroresBd = {})
    {
        TDatosRptErrores d;
        d.NomEmpr = T("CORVENA");
        d.NitEmpr = T("900123456");
        d.TituloReporte = T("Nómina - Plano Contable CORVENA");
        d.RptDefinicion = T("Reporte de errores.");
        d.NomProg = T("QNmPncor");
        d.CodUsua = T("ADMIN");
        d.Errores = pErrores;
        d.ErroresBd = pErroresBd;
        // Minutes and seconds of one digit show whether the printed time is padded with zeros.
        d.Momento = QDateTime(QDate(2022, 3, 31), QTime(14, 5, 9));
        return d;
    }

    /// Every entry piece, page by page, down each page.
    std::vector<TPedazo> Pedazos() const
    {
        // The loop below binds each text by reference because its address is kept; a copy would
        // leave the pointer dangling.
        std::vector<TPedazo> r;
        for (qsizetype p = 0; p < Rpt.Paginas().size(); ++p)
            for (const TTextoRpt &t : Rpt.Paginas()[p].Textos)
                if (t.Clase == TClase::Entrada)
                    r.push_back({int(p), &t});
        return r;
    }

    // Gives the first text of that class, so a class with several texts on a page, as the footer
    // may have, needs its own loop. When there is none it records a failure and returns an empty
    // static text, so the caller still holds a valid reference.
    const TTextoRpt &Texto(int pInPagina, TClase pClase) const
    {
        for (const TTextoRpt &t : Rpt.Paginas().at(pInPagina).Textos)
            if (t.Clase == pClase)
                return t;
        ADD_FAILURE() << "sin texto de la clase " << int(pClase);
        static const TTextoRpt vacio;
        return vacio;
    }

    /// The lines of an entry when it is laid out alone on a page.
    static QStringList LineasDe(const QString &pStEntrada)
    {
        // A separate report, so the pages in Rpt stay as they are. Only the first page is read: an
        // entry longer than a page would come back cut, so callers pass shorter ones.
        TRptErrores solo;
        TDatosRptErrores d;
        d.Errores = QStringList{pStEntrada};
        solo.Preparar(d);
        for (const TTextoRpt &t : solo.Paginas().first().Textos)
            if (t.Clase == TClase::Entrada)
                return t.Lineas;
        return {};
    }

    /// The pieces of one entry, in order.
    std::vector<TPedazo> PedazosDe(int pBanda, int pLinea) const
    {
        // Goes through all the pieces at each call, so asking for every entry in turn grows with
        // the square of their number.
        std::vector<TPedazo> r;
        for (const TPedazo &p : Pedazos())
            if (p.Texto->Banda == pBanda && p.Texto->Linea == pLinea)
                r.push_back(p);
        return r;
    }

    /// No page ends before it must: the first line on the next page did not fit above.
    void NingunaPaginaTerminaAntes() const
    {
        const auto pedazos = Pedazos();
        for (size_t i = 1; i < pedazos.size(); ++i) {
            // Only the two pieces on either side of a page change matter: the last above and the
            // first below.
            if (pedazos[i].Pagina == pedazos[i - 1].Pagina)
                continue;
            const double libre = AbajoDatos - pedazos[i - 1].Texto->Marco.bottom();
            const TTextoRpt &primero = *pedazos[i].Texto;
            // A frame is its lines plus HolguraY above and below, so taking both away and dividing
            // by the number of lines leaves the height of one line.
            const double unaLinea = (primero.Marco.height() - 2 * TRptErrores::HolguraY) / primero.Lineas.size();
            // The smallest piece that could have been put there is one line with its two gaps; if
            // that much was free, the page ended too soon.
            EXPECT_LT(libre, unaLinea + 2 * TRptErrores::HolguraY) << "página " << pedazos[i - 1].Pagina + 1;
        }
    }

    // Preparar may be called on it repeatedly, as the loops over cases do; each call replaces the
    // pages.
    TRptErrores Rpt;
};

TEST(RptErroresFuente, ArialOLiberationSansSeEncuentra)
{
    const QString familia = TRptErrores::FamiliaFuente();
    EXPECT_TRUE(familia == u"Arial" || familia == u"Liberation Sans") << familia.toStdString();
    // QFont accepts any name and quietly substitutes a font that is not there. QFontInfo tells
    // which one is really used, so this fails when the family is not installed.
    EXPECT_EQ(QFontInfo(QFont(familia)).family(), familia) << "falta la fuente: instale fonts-liberation";
}

TEST_F(RptErrores, EncabezadoComoLoDibujaElDiseno)
{
    Rpt.Preparar(Datos({T("uno")}));
    ASSERT_EQ(Rpt.Paginas().size(), 1);
    struct Caso
    {
        TClase clase;
        QRectF marco;
        QString texto;
    };
    // Positions of the design plus the 10 mm margins.
    const std::vector<Caso> casos = {
        {TClase::Empresa, QRectF(50, 13, 120, 5), T("CORVENA")},
        {TClase::Nit, QRectF(120, 18, 50, 4), T("NIT: 900123456")},
        {TClase::Titulo, QRectF(50, 22, 120, 4), T("Nómina - Plano Contable CORVENA")},
        {TClase::Definicion, QRectF(50, 26, 120, 4), T("Reporte de errores.")},
        {TClase::Pagina, QRectF(180, 18, 26, 4), T("Página: 1")},
        {TClase::Fecha, QRectF(180, 22, 26, 4), T("Fecha: 31/03/2022")},
        {TClase::Hora, QRectF(180, 26, 26, 4), T("Hora: 14:05:09")},
    };
    // The four rows in the middle touch one another: 13 + 5 = 18, 18 + 4 = 22, 22 + 4 = 26. That
    // is why a text that needs more lines has to push down the ones below it.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        const TTextoRpt &t = Texto(0, c.clase);
        EXPECT_EQ(t.Marco, c.marco);
        EXPECT_EQ(t.Texto, c.texto);
        EXPECT_EQ(t.Lineas, QStringList{c.texto}) << "cabe en su marco";
        EXPECT_TRUE(t.Negrita);
    }
    // The frame is present although Datos supplies no logo.
    EXPECT_EQ(Rpt.Paginas()[0].MarcoLogo, QRectF(10, 10, 40, 25));
    const auto pedazos = Pedazos();
    ASSERT_EQ(pedazos.size(), 1u);
    EXPECT_DOUBLE_EQ(pedazos[0].Texto->Marco.top(), ArribaDatos);

    // The footer texts are gathered and joined, so the check does not depend on how the footer is
    // divided into texts or in which order they come.
    QStringList pie;
    for (const TTextoRpt &t : Rpt.Paginas()[0].Textos)
        if (t.Clase == TClase::Pie) {
            pie << t.Texto;
            EXPECT_GE(t.Marco.top(), AbajoDatos);
            EXPECT_LE(t.Marco.bottom(), TRptErrores::AltoPagina - TRptErrores::Margen + Casi);
        }
    EXPECT_TRUE(pie.join(u' ').contains(u"QNmPncor")) << pie.join(u'|').toStdString();
    EXPECT_TRUE(pie.join(u' ').contains(u"ADMIN"));
    EXPECT_TRUE(pie.join(u' ').contains(u"Quelma"));
}

TEST_F(RptErrores, ElLogoSeCentraEnSuMarcoYSinLogoElMarcoQuedaVacio)
{
    struct Caso
    {
        const char *nombre;
        QByteArray bytes;
        QRectF destino;
    };
    // The logo keeps its proportions within 40 by 25 mm. 100 by 200 is limited by the height and
    // becomes 12.5 by 25, starting at 10 + 20 - 6.25 = 23.75; 400 by 100 is limited by the width
    // and becomes 40 by 10, starting at 10 + 12.5 - 5 = 17.5. A null rectangle stands for no logo
    // at all.
    const std::vector<Caso> casos = {
        {"mismo formato que el marco", Png(400, 250), QRectF(10, 10, 40, 25)},
        {"alto: centrado a lo ancho", Png(100, 200), QRectF(10 + 20 - 6.25, 10, 12.5, 25)},
        {"ancho: centrado a lo alto", Png(400, 100), QRectF(10, 10 + 12.5 - 5, 40, 10)},
        {"pequeno: crece hasta el marco", Png(16, 10), QRectF(10, 10, 40, 25)},
        {"sin logo", QByteArray(), QRectF()},
        {"bytes que no son imagen", QByteArray("no es una imagen"), QRectF()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        TDatosRptErrores d = Datos();
        d.BmpRepo = c.bytes;
        Rpt.Preparar(d);
        const TPaginaRpt &p = Rpt.Paginas().first();
        EXPECT_EQ(p.MarcoLogo, QRectF(10, 10, 40, 25));
        // Empty bytes and bytes that cannot be decoded end the same way: a null logo inside a
        // frame that stays.
        EXPECT_EQ(p.Logo.isNull(), c.destino.isNull());
        if (!c.destino.isNull()) {
            EXPECT_NEAR(p.DestinoLogo.left(), c.destino.left(), 1e-9);
            EXPECT_NEAR(p.DestinoLogo.top(), c.destino.top(), 1e-9);
            EXPECT_NEAR(p.DestinoLogo.width(), c.destino.width(), 1e-9);
            EXPECT_NEAR(p.DestinoLogo.height(), c.destino.height(), 1e-9);
        }
    }
}

TEST_F(RptErrores, UnTextoLargoDelEncabezadoCreceYEmpujaLoDeAbajoSinEncimarse)
{
    TDatosRptErrores d = Datos({T("uno")});
    d.NomEmpr = T("Corporación de Ventas Nacionales y Agencias de Servicios Empresariales de la Costa Atlántica y del Caribe S.A.S.");
    d.TituloReporte = QString(T("Nómina - Plano Contable ")).repeated(8).trimmed();
    Rpt.Preparar(d);
    const TTextoRpt &empresa = Texto(0, TClase::Empresa), &nit = Texto(0, TClase::Nit), &titulo = Texto(0, TClase::Titulo),
                    &definicion = Texto(0, TClase::Definicion);
    EXPECT_GT(empresa.Lineas.size(), 1);
    EXPECT_GT(titulo.Lineas.size(), 1);
    // Each break takes the place of one blank, so joining with a blank must return the whole name,
    // nothing cut off to fit the frame.
    EXPECT_EQ(empresa.Lineas.join(u' '), d.NomEmpr);
    EXPECT_EQ(titulo.Lineas.join(u' '), d.TituloReporte);
    EXPECT_GT(empresa.Marco.height(), 5);
    // Only the order is required, with touching edges allowed: how far each row moves depends on
    // how many lines the font makes of the text.
    EXPECT_LE(empresa.Marco.bottom(), nit.Marco.top() + Casi);
    EXPECT_LE(nit.Marco.bottom(), titulo.Marco.top() + Casi);
    EXPECT_LE(titulo.Marco.bottom(), definicion.Marco.top() + Casi);
    // The right-hand column shares no columns with them and stays where it is.
    EXPECT_EQ(Texto(0, TClase::Pagina).Marco.top(), 18);
    EXPECT_EQ(Texto(0, TClase::Hora).Marco.top(), 26);
    // A header that has grown may reach below ArribaDatos, so the first entry is measured against
    // the last header row and not against that constant.
    EXPECT_GE(Pedazos().front().Texto->Marco.top(), definicion.Marco.bottom() - Casi);
}

TEST(RptErroresEntrada, SoloLasMarcasDeNegritaSeInterpretan)
{
    struct Caso
    {
        QString entrada;
        QString impreso;
        // Start and length of each bold run, counted in the printed text and not in the entry. In
        // the last case "1:  a" takes positions 0 to 4 and the line separator 5, so the second
        // code begins at 6 with length 2.
        QList<QPair<int, int>> negritas;
    };
    // A carriage return with line feed, or either one alone, becomes this single character;
    // counting the pair as two would shift the bold runs after it.
    const QChar salto = QChar::LineSeparator;
    // Only the exact lower-case marks count. Nested marks give one run, an unclosed one reaches
    // the end of the text (10 characters in "sin cierre"), and an empty pair or a stray closing
    // mark leaves no run.
    const std::vector<Caso> casos = {
        {T("<b>5110:</b>  mensaje"), T("5110:  mensaje"), {{0, 5}}},
        {T("mensaje sin código"), T("mensaje sin código"), {}},
        {T("<img src=x>"), T("<img src=x>"), {}},
        {T("<a href=\"http://e.co\">enlace</a>"), T("<a href=\"http://e.co\">enlace</a>"), {}},
        {T("<B>no</B> <i>tampoco</i> &amp; <br>"), T("<B>no</B> <i>tampoco</i> &amp; <br>"), {}},
        {T("<b ><b/>"), T("<b ><b/>"), {}},
        {T("<b><b>doble</b></b>"), T("doble"), {{0, 5}}},
        {T("<b>sin cierre"), T("sin cierre"), {{0, 10}}},
        {T("</b>cierre suelto"), T("cierre suelto"), {}},
        {T("<b></b>vacía"), T("vacía"), {}},
        {T("uno\r\ndos\ntres\rcuatro"), T("uno") + salto + T("dos") + salto + T("tres") + salto + T("cuatro"), {}},
        {T("<b>1:</b>  a\r\n<b>2:</b>  b"), T("1:  a") + salto + T("2:  b"), {{0, 2}, {6, 2}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.entrada.toStdString());
        QList<QPair<int, int>> negritas;
        EXPECT_EQ(TRptErrores::TextoDeEntrada(c.entrada, negritas), c.impreso);
        EXPECT_EQ(negritas, c.negritas);
    }
}

TEST_F(RptErrores, LaMarcaQueNoEsNegritaSeImprimeComoCaracteres)
{
    const QString entrada = T("<b>77:</b>  <img src=x> y <a href=\"http://e.co\">enlace</a>");
    Rpt.Preparar(Datos({entrada}));
    const auto pedazos = Pedazos();
    ASSERT_EQ(pedazos.size(), 1u);
    EXPECT_EQ(pedazos[0].Texto->Lineas, QStringList{T("77:  <img src=x> y <a href=\"http://e.co\">enlace</a>")});
    // The search works on the printed text, so a tag that was left as characters is found like any
    // other word.
    EXPECT_EQ(Rpt.Buscar(T("<img src=x>")).size(), 1);
    EXPECT_EQ(Rpt.Buscar(T("<a href=")).size(), 1);
}

TEST_F(RptErrores, UnaEntradaLargaSeParteEnLineasYSuBandaCrece)
{
    const QString largo = Largo(1, 60);
    Rpt.Preparar(Datos({T("corta"), largo, T("<b>9:</b>  después")}));
    const auto pedazos = Pedazos();
    ASSERT_EQ(pedazos.size(), 3u);
    const TTextoRpt &corta = *pedazos[0].Texto, &larga = *pedazos[1].Texto, &despues = *pedazos[2].Texto;
    EXPECT_DOUBLE_EQ(corta.Marco.height(), TRptErrores::AltoBanda);
    EXPECT_GT(larga.Lineas.size(), 3);
    EXPECT_GT(larga.Marco.height(), TRptErrores::AltoBanda * 2);
    // mid(3) takes off the opening mark and remove the closing one, which leaves the text as
    // printed, with both blanks after the colon.
    EXPECT_EQ(larga.Lineas.join(u' '), largo.mid(3).remove(T("</b>")));
    // Each band starts where the one before ends: nothing overlaps, nothing is left between.
    EXPECT_DOUBLE_EQ(larga.Marco.top(), corta.Marco.bottom());
    EXPECT_DOUBLE_EQ(despues.Marco.top(), larga.Marco.bottom());
    for (const TPedazo &p : pedazos) {
        EXPECT_DOUBLE_EQ(p.Texto->Marco.left(), TRptErrores::Margen);
        EXPECT_DOUBLE_EQ(p.Texto->Marco.width(), TRptErrores::AnchoBanda);
    }
}

TEST_F(RptErrores, UnaBandaMasAltaQueElRestoDeLaPaginaSigueEnLaSiguiente)
{
    QStringList entradas;
    // Forty bands of 5 mm use 200 of the 227.4 mm of data area. The 27.4 mm left cannot hold entry
    // 41 but do hold its first lines, so it must be split.
    for (int i = 1; i <= 40; ++i)
        entradas << T("<b>%1:</b>  corta").arg(i);
    const QString larga = Largo(41, 80);
    entradas << larga << T("final");
    Rpt.Preparar(Datos(entradas));
    ASSERT_EQ(Rpt.Paginas().size(), 2);

    std::vector<const TTextoRpt *> partes;
    for (const TPedazo &p : Pedazos())
        if (p.Texto->Linea == 41) {
            partes.push_back(p.Texto);
            // The size already counts the piece just added: the first must be on page 0 and the
            // second on page 1.
            EXPECT_EQ(p.Pagina, int(partes.size()) - 1);
        }
    ASSERT_EQ(partes.size(), 2u);
    EXPECT_TRUE(partes[0]->SigueDespues);
    EXPECT_FALSE(partes[0]->SigueDeAntes);
    EXPECT_TRUE(partes[1]->SigueDeAntes);
    EXPECT_FALSE(partes[1]->SigueDespues);
    EXPECT_GE(partes[0]->Lineas.size(), 1);
    EXPECT_LE(partes[0]->Marco.bottom(), AbajoDatos + Casi);
    EXPECT_DOUBLE_EQ(partes[1]->Marco.top(), ArribaDatos);
    // Compared line by line with the entry laid out alone: the page change must fall between two
    // lines and must not alter where the text breaks.
    EXPECT_EQ(partes[0]->Lineas + partes[1]->Lineas, LineasDe(larga)) << "ninguna línea se pierde ni se repite";
    EXPECT_EQ(partes[0]->Fondo, partes[1]->Fondo);
    EXPECT_EQ(Texto(1, TClase::Pagina).Texto, T("Página: 2"));
    EXPECT_EQ(Texto(1, TClase::Empresa).Texto, T("CORVENA")) << "cada página lleva el encabezado";
}

TEST_F(RptErrores, LasLineasImparesSeSombreanYLaCuentaVuelveAEmpezarEnLaSegundaBanda)
{
    Rpt.Preparar(Datos({T("a"), T("b"), T("c")}, {T("d"), T("e")}));
    const QColor gris(233, 233, 233);
    struct Caso
    {
        int banda, linea;
        bool sombreada;
    };
    const std::vector<Caso> casos = {{1, 1, true}, {1, 2, false}, {1, 3, true}, {2, 1, true}, {2, 2, false}};
    const auto pedazos = Pedazos();
    ASSERT_EQ(pedazos.size(), casos.size());
    for (size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(i);
        const TTextoRpt &t = *pedazos[i].Texto;
        EXPECT_EQ(t.Banda, casos[i].banda);
        EXPECT_EQ(t.Linea, casos[i].linea);
        // An unshaded entry has an invalid colour, not white.
        EXPECT_EQ(t.Fondo.isValid(), casos[i].sombreada);
        if (casos[i].sombreada) {
            EXPECT_EQ(t.Fondo, gris);
        }
        EXPECT_FALSE(t.Negrita) << "el sombreado no cambia la fuente";
    }
}

TEST_F(RptErrores, BandasVaciasNoImprimenNadaPeroLaPaginaSale)
{
    // With no entries in either band there is still one page, with its header.
    Rpt.Preparar(Datos());
    ASSERT_EQ(Rpt.Paginas().size(), 1);
    EXPECT_TRUE(Pedazos().empty());
    EXPECT_EQ(Texto(0, TClase::Empresa).Texto, T("CORVENA"));
}

TEST_F(RptErrores, DoscientasEntradasDeUnaLineaLlenanCincoPaginasDeCuarentaYCinco)
{
    QStringList entradas;
    for (int i = 1; i <= 200; ++i)
        entradas << T("<b>%1:</b>  corta").arg(i);
    Rpt.Preparar(Datos(entradas));
    // 227.4 mm of data area hold 45 bands of 5 mm.
    ASSERT_EQ(Rpt.Paginas().size(), 5);
    std::vector<int> porPagina(5, 0);
    for (const TPedazo &p : Pedazos())
        ++porPagina[size_t(p.Pagina)];
    // 227.4 / 5 = 45.48, so 45 bands fit; four full pages take 180 entries and leave 20 for the
    // fifth.
    EXPECT_EQ(porPagina, (std::vector<int>{45, 45, 45, 45, 20}));
}

TEST_F(RptErrores, DoscientasEntradasLargasNoPierdenNadaEnLosSaltosDePagina)
{
    QStringList entradas;
    // From 8 to 30 phrases an entry, so the heights vary and the page changes fall at different
    // places within the entries.
    for (int i = 1; i <= 200; ++i)
        entradas << Largo(i, 8 + i % 23);
    Rpt.Preparar(Datos(entradas.mid(0, 120), entradas.mid(120)));
    const auto pedazos = Pedazos();

    // The pieces, read in order, give every entry whole and in order.
    QList<QStringList> leidas;
    QList<QPair<int, int>> claves;
    for (const TPedazo &p : pedazos) {
        const TTextoRpt &t = *p.Texto;
        const QPair<int, int> clave(t.Banda, t.Linea);
        // The pieces of an entry split between pages come one after another with the same band and
        // line, so they go to the same list; a new key opens the next entry.
        if (claves.isEmpty() || claves.last() != clave) {
            claves << clave;
            leidas << QStringList();
        }
        leidas.last() << t.Lineas;
        EXPECT_GE(t.Marco.top(), ArribaDatos - Casi);
        EXPECT_LE(t.Marco.bottom(), AbajoDatos + Casi) << "página " << p.Pagina + 1;
    }
    ASSERT_EQ(leidas.size(), entradas.size());
    for (qsizetype i = 0; i < entradas.size(); ++i) {
        EXPECT_EQ(claves[i], qMakePair(i < 120 ? 1 : 2, int(i < 120 ? i + 1 : i - 119)));
        EXPECT_EQ(leidas[i], LineasDe(entradas[i])) << "entrada " << i + 1;
    }

    // No page ends before it must: the first line on the next page did not fit above.
    for (size_t i = 1; i < pedazos.size(); ++i) {
        if (pedazos[i].Pagina == pedazos[i - 1].Pagina)
            continue;
        const TTextoRpt &ultimo = *pedazos[i - 1].Texto;
        const TTextoRpt &primero = *pedazos[i].Texto;
        const double libre = AbajoDatos - ultimo.Marco.bottom();
        const double unaLinea = (primero.Marco.height() - 2 * TRptErrores::HolguraY) / primero.Lineas.size();
        EXPECT_LT(libre, unaLinea + 2 * TRptErrores::HolguraY) << "página " << pedazos[i - 1].Pagina + 1;
    }
    for (qsizetype p = 0; p < Rpt.Paginas().size(); ++p)
        EXPECT_EQ(Texto(int(p), TClase::Pagina).Texto, T("Página: %1").arg(p + 1));
}

TEST_F(RptErrores, BuscarDaLaPaginaYElLugarDeCadaCoincidencia)
{
    QStringList entradas;
    // Codes run from 5001 to 5060. With 45 bands a page, entry 55 is the tenth on the second page.
    for (int i = 1; i <= 60; ++i)
        entradas << T("<b>%1:</b>  Cuenta %2 sin tercero").arg(i).arg(5000 + i);
    Rpt.Preparar(Datos(entradas));
    ASSERT_EQ(Rpt.Paginas().size(), 2);

    // The entry prints "Cuenta" with a capital: the search ignores case.
    const QList<TCoincidenciaRpt> una = Rpt.Buscar(T("cuenta 5055"));
    ASSERT_EQ(una.size(), 1);
    EXPECT_EQ(una[0].Pagina, 1);
    const TTextoRpt *dueno = nullptr;
    for (const TPedazo &p : Pedazos())
        if (p.Texto->Linea == 55)
            dueno = p.Texto;
    ASSERT_NE(dueno, nullptr);
    EXPECT_TRUE(dueno->Marco.contains(una[0].Marco)) << "la marca cae sobre la entrada";
    EXPECT_GT(una[0].Marco.width(), 5);

    const QList<TCoincidenciaRpt> todas = Rpt.Buscar(T("SIN TERCERO"));
    ASSERT_EQ(todas.size(), 60);
    // Matches come in reading order, by page and then downwards. The tops can be required to grow
    // strictly because each entry has one match and its own band.
    for (qsizetype i = 1; i < todas.size(); ++i)
        EXPECT_TRUE(todas[i - 1].Pagina < todas[i].Pagina ||
                    (todas[i - 1].Pagina == todas[i].Pagina && todas[i - 1].Marco.top() < todas[i].Marco.top()));
    EXPECT_TRUE(Rpt.Buscar(T("no aparece")).isEmpty());
    // An empty search text finds nothing, rather than matching at every position.
    EXPECT_TRUE(Rpt.Buscar(QString()).isEmpty());
    EXPECT_EQ(Rpt.Buscar(T("Página: 2")).size(), 1) << "también el encabezado";
}

// Very long entries are laid out a stretch at a time: each line is still the one
// the text from there on gives, and every line is printed once, in order.
TEST_F(RptErrores, UnaEntradaMuyLargaSigueDePaginaEnPaginaSinPerderNiRepetirNada)
{
    struct Caso
    {
        const char *nombre;
        QString entrada;
    };
    const std::vector<Caso> casos = {
        {"renglones de una sesión", Renglones(30000)},
        {"párrafo sin saltos", Parrafo(30000)},
        {"texto sin blancos", SinBlancos(30000)},
    };
    // The tool is optional: without it only the check of the exported PDF is skipped.
    const QString pdftotext = QStandardPaths::findExecutable(T("pdftotext"));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        Rpt.Preparar(Datos({T("antes"), c.entrada, T("después")}));
        const auto partes = PedazosDe(1, 2);
        // More than four pieces, so that some in the middle continue both from the page before and
        // onto the next.
        ASSERT_GT(partes.size(), 4u);
        QStringList lineas;
        for (size_t i = 0; i < partes.size(); ++i) {
            const TTextoRpt &t = *partes[i].Texto;
            EXPECT_EQ(partes[i].Pagina, partes[0].Pagina + int(i)) << "una página tras otra";
            EXPECT_EQ(t.SigueDeAntes, i > 0);
            EXPECT_EQ(t.SigueDespues, i + 1 < partes.size());
            EXPECT_GE(t.Marco.top(), ArribaDatos - Casi);
            EXPECT_LE(t.Marco.bottom(), AbajoDatos + Casi);
            lineas << t.Lineas;
        }
        EXPECT_EQ(PedazosDe(1, 3).front().Pagina, partes.back().Pagina) << "la siguiente entrada sigue debajo";
        NingunaPaginaTerminaAntes();

        if (c.entrada.contains(u'\n')) {
            // Each message of the row breaks as it would alone.
            QStringList solas;
            for (const QString &m : c.entrada.split(T("\r\n")))
                solas << LineasDe(m);
            EXPECT_EQ(lineas, solas);
        } else {
            // A break at a blank uses the blank up, so it has to be put back when joining; a break
            // within text that has none uses up nothing.
            const QString blanco = c.entrada.contains(u' ') ? T(" ") : QString();
            EXPECT_EQ(lineas.join(blanco), c.entrada);
            // Each line is the first one of the text that starts with it.
            qsizetype desde = 0;
            for (const QString &l : lineas) {
                // A stretch of 400 characters decides the first line as the whole rest would,
                // provided it is longer than one line. Laying out all the rest for every line
                // would cost far more.
                const QStringList solas = LineasDe(c.entrada.mid(desde, 400));
                ASSERT_FALSE(solas.isEmpty());
                EXPECT_EQ(solas.first(), l) << "en el carácter " << desde;
                // Moves to where the next line must start: a line of 100 characters advances 101
                // in the paragraph, with its blank, and 100 in the text without blanks.
                desde += l.size() + blanco.size();
            }
        }

        if (c.entrada.contains(u'\n')) {
            // A message takes about 100 characters, so 30000 hold some 300 and these three exist:
            // codes 5000, 5077 and 5150.
            for (int i : {0, 77, 150}) {
                const QString codigo = T("%1:").arg(5000 + i);
                const QList<TCoincidenciaRpt> m = Rpt.Buscar(codigo);
                ASSERT_EQ(m.size(), 1) << codigo.toStdString();
                const auto dueno = std::find_if(partes.begin(), partes.end(), [&](const TPedazo &p) {
                    return std::any_of(p.Texto->Lineas.begin(), p.Texto->Lineas.end(),
                                       [&](const QString &l) { return l.startsWith(codigo); });
                });
                ASSERT_NE(dueno, partes.end());
                EXPECT_EQ(m[0].Pagina, dueno->Pagina);
                EXPECT_TRUE(dueno->Texto->Marco.contains(m[0].Marco)) << codigo.toStdString();
            }
        }

        // Each page paints the lines of its piece, each once and as shown: no more, no less.
        for (const TPedazo &parte : partes) {
            TTextosPintados pintados;
            {
                // The inner block destroys the painter before the recorded texts are read and
                // before its device goes away.
                QPainter p(&pintados);
                TRptErrores::PintarPagina(p, Rpt.Paginas()[parte.Pagina]);
            }
            // A line with a bold code arrives as several runs on one baseline, which the key
            // brings together. QMap sorts by key, so its values come out from the top of the page
            // down.
            QMap<double, QString> porRenglon; // by baseline, its runs in the order painted
            // Header, footer and neighbouring entries are painted too; only runs that start inside
            // this piece's frame count. The separator is removed because Lineas does not carry it.
            for (const TTextosPintados::TTrozo &t : pintados.Trozos)
                if (parte.Texto->Marco.contains(t.En))
                    porRenglon[t.En.y()] += QString(t.Texto).remove(QChar::LineSeparator);
            EXPECT_EQ(QStringList(porRenglon.values()), parte.Texto->Lineas) << "página " << parte.Pagina + 1;
        }

        if (pdftotext.isEmpty())
            continue;
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(T("larga.pdf"));
        Rpt.ExportarPdf(ruta);
        QProcess p;
        // The dash makes the tool write the text to its standard output, where it is read below.
        p.start(pdftotext, {ruta, T("-")});
        ASSERT_TRUE(p.waitForFinished(30000));
        // All white space goes, here and in each line, because the tool's own spacing and line
        // ends need not match those of the layout.
        const QString texto = QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(T("\\s")));
        qsizetype en = 0;
        for (const QString &l : lineas) {
            const QString junta = QString(l).remove(QRegularExpression(T("\\s")));
            // Searching from the end of the previous match makes this a check of order too: a line
            // found only earlier in the text counts as missing.
            const qsizetype hallada = texto.indexOf(junta, en);
            ASSERT_GE(hallada, 0) << "falta o está fuera de orden: " << l.toStdString();
            en = hallada + junta.size();
        }
    }
}

// Many entries are broken into lines a block at a time, by a few threads: each still
// breaks as it would alone, and the pages fill as with a few entries.
TEST_F(RptErrores, MilesDeEntradasSeColocanComoCadaUnaSola)
{
    QStringList errores, base;
    // The first 1500 entries go to band 1 and the other 1100 to band 2. One in nine is long, with
    // 25 to 35 phrases, so long and one-line entries are mixed throughout.
    for (int i = 1; i <= 2600; ++i)
        (i <= 1500 ? errores : base) << (i % 9 == 0 ? Largo(i, 25 + i % 11)
                                                    : T("<b>%1:</b>  La cuenta %2 no tiene centro de costo").arg(i).arg(510500 + i));
    Rpt.Preparar(Datos(errores, base));
    // 2600 bands of one line would fill 58 pages at 45 a page; the long entries take the count
    // beyond 60.
    ASSERT_GT(Rpt.Paginas().size(), 60);
    for (const auto &[banda, entradas] : {qMakePair(1, errores), qMakePair(2, base)}) {
        for (qsizetype i = 0; i < entradas.size(); ++i) {
            QStringList lineas;
            for (const TPedazo &p : PedazosDe(banda, int(i) + 1))
                lineas << p.Texto->Lineas;
            EXPECT_EQ(lineas, LineasDe(entradas[i])) << "banda " << banda << ", entrada " << i + 1;
        }
    }
    for (const TPedazo &p : Pedazos()) {
        EXPECT_GE(p.Texto->Marco.top(), ArribaDatos - Casi);
        EXPECT_LE(p.Texto->Marco.bottom(), AbajoDatos + Casi) << "página " << p.Pagina + 1;
    }
    NingunaPaginaTerminaAntes();

    // Every page has the first one's header and footer, with its own number.
    const QList<TTextoRpt> &primera = Rpt.Paginas().first().Textos;
    for (qsizetype n = 0; n < Rpt.Paginas().size(); ++n) {
        const TPaginaRpt &p = Rpt.Paginas()[n];
        EXPECT_EQ(p.Numero, n + 1);
        qsizetype k = 0;
        for (const TTextoRpt &t : p.Textos) {
            if (t.Clase == TClase::Entrada)
                continue;
            ASSERT_LT(k, primera.size());
            // k advances only on texts that are not entries, yet it indexes the whole list of the
            // first page, so header and footer texts have to come before the entries in Textos.
            const TTextoRpt &uno = primera[k++];
            EXPECT_EQ(t.Clase, uno.Clase);
            EXPECT_EQ(t.Marco, uno.Marco);
            // The page number is the one text that may differ from the first page's.
            EXPECT_EQ(t.Lineas, t.Clase == TClase::Pagina ? QStringList{T("Página: %1").arg(n + 1)} : uno.Lineas) << "página " << n + 1;
        }
    }
}

TEST_F(RptErrores, LasPaginasCompartenElLogoYElPdfLoGuardaUnaVez)
{
    QStringList entradas;
    // 120 bands make pages of 45, 45 and 30, so the logo is shown three times.
    for (int i = 1; i <= 120; ++i)
        entradas << T("<b>%1:</b>  corta").arg(i);
    TDatosRptErrores d = Datos(entradas);
    // An opaque picture: one with transparency would need a mask, which a PDF stores as a further
    // image and would upset the count at the end.
    d.BmpRepo = Png(400, 250);
    Rpt.Preparar(d);
    ASSERT_EQ(Rpt.Paginas().size(), 3);
    for (const TPaginaRpt &p : Rpt.Paginas()) {
        ASSERT_FALSE(p.Logo.isNull());
        // Copies that share their data have the same key, while an equal image decoded again has
        // another, so this tells sharing from mere likeness.
        EXPECT_EQ(p.Logo.cacheKey(), Rpt.Paginas().first().Logo.cacheKey()) << "página " << p.Numero << ": una sola imagen";
    }
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(T("logo.pdf"));
    Rpt.ExportarPdf(ruta);
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each stored picture is a PDF object whose dictionary carries this text uncompressed. One
    // picture per page would give 3.
    EXPECT_EQ(f.readAll().count("/Subtype /Image"), 1);
}

} // namespace
