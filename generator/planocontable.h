#pragma once

#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/variant.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <iterator>

namespace rtl {
class TCodePage;
}
class ERegistro;

/// How a field is brought to its width (the fixed-width rule's argument sets).
enum class TReglaPlano : char {
    R, ///< right-aligned, blanks on the left; a longer value keeps its rightmost characters
    L, ///< left-aligned, blanks on the right; a longer value keeps its leftmost characters
    Z, ///< right-aligned, zeros on the left; a longer value keeps its rightmost digits
};

/// What a filler holds; No for a field with a value.
enum class TRellenoPlano : char { No, Blancos, Ceros };

/// The fields of the line in file order, named as the layout table names them. The fillers
/// are numbered among themselves: no code addresses one, the table says what it holds.
enum class TCampo : qint16 {
    TIP_DOCU,
    TIP_CONC,
    NUM_DOCU,
    FEC_HAPN,
    COD_CUEN,
    CCO_RELA,
    COD_TERC,
    DOC_SOPO,
    NUM_DOCS,
    NUM_VENC,
    Relleno1,
    FEC_EMIS,
    FEC_VENC,
    Relleno2,
    Relleno3,
    Relleno4,
    Relleno5,
    Relleno6,
    Relleno7,
    Relleno8,
    Relleno9,
    Relleno10,
    Relleno11,
    VLR_DEBI,
    VLR_CRED,
    OBS_ERVA,
    CON_TABL,
    Relleno12,
    Relleno13,
    Relleno14,
    Relleno15,
    Relleno16,
    Relleno17,
    Relleno18,
    Relleno19,
    Relleno20,
    Relleno21,
    Relleno22,
    Relleno23,
    Relleno24,
    Relleno25,
    Relleno26,
    Relleno27,
    Relleno28,
};

/// A row of a layout table; `E` names its fields, one row per name in the name's order.
template <typename E>
struct TDefCampoPlano
{
    E campo;
    qint16 ancho;
    TReglaPlano regla;
    const char16_t *nombre; ///< column of NM_PNCOR, or "filler"
    TRellenoPlano relleno = TRellenoPlano::No;
    const char16_t *fijo = nullptr; ///< the value of every line, when the field has one
};

struct TCampoPlano
{
    qint16 numero;   ///< 1-based field number
    qint16 posicion; ///< 1-based first character
    qint16 ancho;
    QStringView nombre; ///< column of NM_PNCOR, or "filler"
    TReglaPlano regla;
    bool ceros;       ///< a filler of zeros (otherwise a filler is blanks)
    bool relleno;     ///< a filler
    QStringView fijo; ///< the value of every line; null for a field whose value changes
};

/// A layout table with each field's number and position, computed from the widths.
template <typename E, std::size_t N>
struct TDisenoPlano
{
    std::array<TCampoPlano, N> Campos{};
    bool EnOrden = true; ///< each row is at the place of its name

    constexpr explicit TDisenoPlano(const TDefCampoPlano<E> (&tabla)[N])
    {
        qint16 posicion = 1;
        for (std::size_t i = 0; i < N; ++i) {
            const TDefCampoPlano<E> &d = tabla[i];
            EnOrden = EnOrden && std::size_t(d.campo) == i;
            Campos[i] = {qint16(i + 1), posicion, d.ancho, QStringView(d.nombre), d.regla, d.relleno == TRellenoPlano::Ceros,
                         d.relleno != TRellenoPlano::No, d.fijo ? QStringView(d.fijo) : QStringView()};
            posicion = qint16(posicion + d.ancho);
        }
    }

    /// The characters of a line: the sum of the widths.
    constexpr int Longitud() const
    {
        int n = 0;
        for (const TCampoPlano &c : Campos)
            n += c.ancho;
        return n;
    }

    constexpr const TCampoPlano &operator[](E c) const { return Campos[std::size_t(c)]; }
};

/// The layout of the accounting flat file.
inline constexpr TDefCampoPlano<TCampo> TablaPlano[] = {
    {TCampo::TIP_DOCU, 4, TReglaPlano::R, u"TIP_DOCU", TRellenoPlano::No, u"1101"},
    {TCampo::TIP_CONC, 4, TReglaPlano::R, u"TIP_CONC"},
    {TCampo::NUM_DOCU, 8, TReglaPlano::R, u"NUM_DOCU"},
    {TCampo::FEC_HAPN, 10, TReglaPlano::R, u"FEC_HAPN"},
    {TCampo::COD_CUEN, 16, TReglaPlano::L, u"COD_CUEN"},
    {TCampo::CCO_RELA, 16, TReglaPlano::R, u"CCO_RELA"},
    {TCampo::COD_TERC, 16, TReglaPlano::R, u"COD_TERC"},
    {TCampo::DOC_SOPO, 4, TReglaPlano::R, u"DOC_SOPO"},
    {TCampo::NUM_DOCS, 16, TReglaPlano::L, u"NUM_DOCS"},
    {TCampo::NUM_VENC, 2, TReglaPlano::L, u"NUM_VENC", TRellenoPlano::No, u"1"},
    {TCampo::Relleno1, 3, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::FEC_EMIS, 10, TReglaPlano::R, u"FEC_EMIS"},
    {TCampo::FEC_VENC, 10, TReglaPlano::R, u"FEC_VENC"},
    {TCampo::Relleno2, 10, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno3, 17, TReglaPlano::Z, u"filler", TRellenoPlano::Ceros},
    {TCampo::Relleno4, 8, TReglaPlano::Z, u"filler", TRellenoPlano::Ceros},
    {TCampo::Relleno5, 16, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno6, 17, TReglaPlano::Z, u"filler", TRellenoPlano::Ceros},
    {TCampo::Relleno7, 17, TReglaPlano::Z, u"filler", TRellenoPlano::Ceros},
    {TCampo::Relleno8, 17, TReglaPlano::Z, u"filler", TRellenoPlano::Ceros},
    {TCampo::Relleno9, 10, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno10, 17, TReglaPlano::Z, u"filler", TRellenoPlano::Ceros},
    {TCampo::Relleno11, 17, TReglaPlano::Z, u"filler", TRellenoPlano::Ceros},
    {TCampo::VLR_DEBI, 17, TReglaPlano::Z, u"VLR_DEBI"},
    {TCampo::VLR_CRED, 17, TReglaPlano::Z, u"VLR_CRED"},
    {TCampo::OBS_ERVA, 64, TReglaPlano::R, u"OBS_ERVA"},
    {TCampo::CON_TABL, 4, TReglaPlano::R, u"CON_TABL"},
    {TCampo::Relleno12, 4, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno13, 16, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno14, 4, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno15, 17, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno16, 4, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno17, 2, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno18, 10, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno19, 16, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno20, 4, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno21, 4, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno22, 16, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno23, 16, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno24, 9, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno25, 9, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno26, 1, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno27, 10, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
    {TCampo::Relleno28, 2, TReglaPlano::R, u"filler", TRellenoPlano::Blancos},
};

inline constexpr TDisenoPlano DisenoPlano{TablaPlano};
static_assert(DisenoPlano.EnOrden, "TablaPlano must list the fields in the order of TCampo");

/// One grouped record as the flat file reads it; texts without trailing blanks.
struct TRegistroAgrupado
{
    QString TIP_CONT;
    QString COD_CUEN;
    QString CCO_RELA;
    rtl::Variant COD_TERC; ///< null allowed
    QString NAT_TRAN;
    QString NRO_DOCU; ///< empty when null
    QString OBS_ERVA;
    double VAL_TRAN = 0;
};

/// A value of the run (the process date, the accounting code) that no line could
/// carry; the run cannot start.
class EDatosPlano : public rtl::Exception
{
public:
    using rtl::Exception::Exception;
};

/// Values of a run that every line shares, computed once.
struct TDatosPlano
{
    QString FecProcTexto; ///< the process date exactly as typed
    rtl::TDateTime FecProc = 0;
    QString FechaTexto;   ///< "DD/MM/YYYY" with the locale's date separator
    QString PeriodoNomina;    ///< "YYYYMM" + "01"
    QString PeriodoProveedor; ///< "YYYYMM" + "02"
    QString Contabilidad; ///< the accounting code typed by the user
    QString Plantilla;    ///< a line with the fields that are the same for every record

    /// Parses the typed date with the short date format. Raises EDatosPlano when the
    /// date or the accounting code is empty, does not fit its field, has a control
    /// character or one the code page lacks, or when the date does not parse; so no
    /// line fails for them.
    static TDatosPlano Preparar(const QString &fecProcTexto, const QString &contabilidad, const rtl::TCodePage &cp);
    /// The same without a code page, for values that go to a table rather than the file.
    static TDatosPlano Preparar(const QString &fecProcTexto, const QString &contabilidad);
};

/// The amounts of a line in hundredths, as its debit and credit fields carry them.
struct TImportesPlano
{
    qint64 Debito = 0;
    qint64 Credito = 0;
};

/// The 511-character line of the accounting flat file.
class TPlanoContable
{
public:
    static constexpr int LongitudLinea = 511;
    static constexpr int DigitosImporte = 17;
    static constexpr std::size_t NumeroCampos = std::size(TablaPlano);

    static constexpr const std::array<TCampoPlano, NumeroCampos> &Campos() { return DisenoPlano.Campos; }
    static constexpr const TCampoPlano &Campo(TCampo c) { return DisenoPlano[c]; }

    /// Builds the line of one record. Raises rtl::Exception with a clear message
    /// when an amount does not fit its 17 digits, or the third party its field.
    static QString Linea(const TRegistroAgrupado &r, const TDatosPlano &d);
    /// The same, written into `linea` (its capacity is reused from line to line);
    /// returns the amounts the line carries, those of Importes.
    static TImportesPlano Linea(QString &linea, const TRegistroAgrupado &r, const TDatosPlano &d);

    /// The debit and credit of the record's line: |VAL_TRAN| in hundredths, rounded as
    /// TextoImporte writes it, in the field of its nature; zero in the other, and in both
    /// for another nature. Raises as Linea for an amount the line cannot carry.
    static TImportesPlano Importes(const TRegistroAgrupado &r);
    /// The amount itself when it is a finite number; raises ERegistro naming VAL_TRAN otherwise.
    static double ImporteFinito(double v);

    /// |v| in hundredths without sign or separator: 12.5 gives "1250", 0 gives "00".
    static QString TextoImporte(double v);

    /// Hundredths as a readable amount with the locale's decimal separator: 125050 gives "1250,50".
    static QString TextoCentesimos(qint64 centesimos);

    /// The field that holds the 0-based character `indice` of a line; null outside the line.
    static const TCampoPlano *CampoEn(qsizetype indice);

    /// Why the character at `indice` of `linea` cannot go in the file (a control
    /// character, or one the code page `paginaCodigos` lacks), with its field and position.
    static QString MotivoCaracter(QStringView linea, qsizetype indice, const QString &paginaCodigos);
    /// The same as a record's error, with the field and its value (without the padding) when
    /// the line is a whole one.
    static ERegistro ErrorCaracter(QStringView linea, qsizetype indice, const QString &paginaCodigos);

    /// `valor` brought to the field's width by its rule, as a line carries it.
    static QString Ajustar(const TCampoPlano &c, QStringView valor);

    /// The field's text in a line of LongitudLinea characters.
    static QStringView Campo(QStringView linea, const TCampoPlano &c) { return linea.mid(c.posicion - 1, c.ancho); }
    static QStringView Campo(QStringView linea, TCampo c) { return Campo(linea, Campo(c)); }
};

static_assert(DisenoPlano.Longitud() == TPlanoContable::LongitudLinea, "the widths of TablaPlano must add up to the line");
