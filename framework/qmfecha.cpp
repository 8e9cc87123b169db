/*
 * Runs the picker's click: a chosen date updates both Date and its text, a calendar closed without
 * one resets only the text, and OnClick fires either way.
 */
#include "framework/qmfecha.h"

#include "platform/core/patternformat.h"

TQmFecha::TQmFecha(QString pStName) : TObject(std::move(pStName)), Date(rtl::Date()) {}

void TQmFecha::Click()
{
    const std::optional<rtl::TDateTime> elegida = FVista ? FVista->Elegir(*this) : std::nullopt;
    if (elegida) {
        Date = rtl::DateOf(*elegida);
        FFecha = rtl::DateToStr(Date);
    } else {
        FFecha = Desconocida;
    }
    if (OnClick)
        OnClick(this);
}
