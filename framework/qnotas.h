#pragma once

#include "framework/controles.h"

/// The suite's notes component of a form: the form's title and its identifier.
class TQNotas : public TObject
{
public:
    using TObject::TObject;
    QString TituloForma;
    QString IdentificadorForma;
};
