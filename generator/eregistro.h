#pragma once

#include "platform/core/exception.h"

#include <QString>

/// A record whose value its line or row cannot carry: the message as the log writes it,
/// and the field and the value that caused it, for callers that list them apart.
class ERegistro : public rtl::Exception
{
public:
    ERegistro(QString pStCampo, QString pStValor, QString pStMensaje)
        : rtl::Exception(std::move(pStMensaje)), FCampo(std::move(pStCampo)), FValor(std::move(pStValor))
    {
    }

    /// The field, as the message names it.
    const QString &Campo() const { return FCampo; }
    /// The value as text, unescaped.
    const QString &Valor() const { return FValor; }

private:
    QString FCampo;
    QString FValor;
};
