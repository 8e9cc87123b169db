#pragma once

#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/variant.h"

#include <QString>
#include <QStringView>

#include <array>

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

struct TCampoPlano
{
    qint16 numero;   ///< 1-based field number
    qint16 posicion; ///< 1-based first character
    qint16 ancho;
    QStringView nombre; ///< column of NM_PNCOR, or "filler"
    TReglaPlano regla;
    bool ceros; ///< a filler of zeros (otherwise a filler is blanks)
};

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

/// The 511-character line of the accounting flat file.
class TPlanoContable
{
public:
    static constexpr int LongitudLinea = 511;
    static constexpr int DigitosImporte = 17;

    static const std::array<TCampoPlano, 44> &Campos();

    /// Builds the line of one record. Raises rtl::Exception with a clear message
    /// when an amount does not fit its 17 digits, or the third party its field.
    static QString Linea(const TRegistroAgrupado &r, const TDatosPlano &d);
    /// The same, written into `linea` (its capacity is reused from line to line).
    static void Linea(QString &linea, const TRegistroAgrupado &r, const TDatosPlano &d);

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

    /// The field's text in a line of LongitudLinea characters.
    static QStringView Campo(QStringView linea, const TCampoPlano &c) { return linea.mid(c.posicion - 1, c.ancho); }
};
