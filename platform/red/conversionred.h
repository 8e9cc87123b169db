#pragma once

#include "platform/core/variant.h"
#include "platform/data/fielddef.h"
#include "platform/data/params.h"

#include <QList>

namespace cnmpncor {
class Valor;
class Parametro;
class Campo;
class Fila;
} // namespace cnmpncor

namespace rtl {

/// The one mapping between the platform's values and the network messages, used
/// by the server and its clients alike. Decoding checks what arrives: a value
/// with no member set, an array nested deeper than ProfundidadMaxima, or a type
/// or direction out of range raises EDatabaseError saying what is wrong.
class TConversionRed
{
public:
    static constexpr int ProfundidadMaxima = 8;

    static void Codificar(const Variant &pVaValor, cnmpncor::Valor &pDestino);
    static Variant Decodificar(const cnmpncor::Valor &pValor);

    static void Codificar(const TParam &pParam, cnmpncor::Parametro &pDestino);
    static TParam Decodificar(const cnmpncor::Parametro &pParametro);

    static void Codificar(const TFieldDef &pCampo, cnmpncor::Campo &pDestino);
    static TFieldDef Decodificar(const cnmpncor::Campo &pCampo);

    static void Codificar(const QList<Variant> &pFila, cnmpncor::Fila &pDestino);
    static QList<Variant> Decodificar(const cnmpncor::Fila &pFila);

    /// Parameters by name, as a provider binds them; a repeated name is refused.
    template <class TRepetidos>
    static TParams Parametros(const TRepetidos &pParametros)
    {
        TParams r;
        for (const auto &p : pParametros)
            agregar(r, Decodificar(p));
        return r;
    }

private:
    static Variant decodificar(const cnmpncor::Valor &pValor, int pInProfundidad);
    static void agregar(TParams &pParams, const TParam &pParam);
};

} // namespace rtl
