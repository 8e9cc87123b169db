#pragma once

#include <QtGlobal>

/// Rounding direction of RedondearValor. Negative amounts round as the mirror
/// image of positive ones: "up" and "down" speak of the size of the amount.
enum TTipoRedondeo { trNormal, trPorArriba, trPorAbajo };

/// Rounding of amounts held as 80-bit extended floats.
///
/// An amount is taken as the decimal it stands for: 15 significant digits when
/// it holds exactly a double (amounts read from the database or a variant),
/// 18 otherwise. Rounding is done on that decimal, so 2.675 at cents gives 2.68
/// although the double below it is 2.67499999..., and the result is the extended
/// float nearest the rounded decimal. Negative amounts round as the mirror image
/// of positive ones (-2.5 gives -3).
class TGnRedondeo
{
public:
    /// Rounds to a multiple of 10^pSmPotenciaDiez (-2 cents, 0 units, 3 thousands), halves away from zero.
    static long double RedondearFloat(long double pExNumero, qint16 pSmPotenciaDiez);

    /// Rounds to a multiple of the whole unit pNumeroDeRedondeo: trNormal to the nearest
    /// (halves away from zero), trPorArriba away from zero, trPorAbajo toward zero.
    /// An amount that already is a multiple keeps its value in every direction; the sign
    /// of the unit does not matter. Raises rtl::EZeroDivide for a unit of 0.
    static long double RedondearValor(long double pNumeroARedondear, qint32 pNumeroDeRedondeo,
                                      TTipoRedondeo pTipoRedondeo);

    /// Rounds to cents in two stages: the cents go up when what lies beyond them,
    /// counted in tenths of a cent and rounded half to even, reaches 5 (so above
    /// 0.45 of a cent); otherwise they stay. 12.3449 gives 12.35, 12.3445 gives 12.34.
    /// Raises rtl::EConvertError for an amount whose whole part does not fit 64 bits.
    static long double RedondearVenez(long double pExNumero);
};
