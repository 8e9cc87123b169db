#pragma once

#include "framework/controles.h"
#include "platform/remote/tqmdbqbe.h"

#include <functional>

namespace rtl {
class SClientDataSet;
}
class TQMDBQbe;

/// The selection dialog on some screen.
class IVistaQbe
{
public:
    virtual ~IVistaQbe() = default;
    /// Shows the dialog over the component's conditions, which the user edits
    /// through it; true when the user asks for the selection, false when cancelled.
    virtual bool Ejecutar(TQMDBQbe &pQbe) = 0;
};

/// Record-selection component: a click fires OnClick (which may raise to stop the
/// selection), shows the dialog where the user builds conditions of field, operator
/// and value, and then selects: the conditions go into the condition part of the
/// dataset's command text, OnSetupParametros runs and the dataset opens. Conditions
/// are checked and written by rtl::TQMDBQbe, so no text of the user's becomes SQL.
class TQMDBQbe : public TObject
{
public:
    using TObject::TObject;

    struct TCampoQbe
    {
        QString Nombre;
        QString Etiqueta;
    };

    /// The dataset's command text at this moment is the base the conditions extend.
    void SetDataset(rtl::SClientDataSet *pDataset);
    rtl::SClientDataSet *Dataset() const { return FQbe.Dataset(); }

    QString Caption = QStringLiteral("&Seleccionar");
    bool Enabled = true;
    TNotifyEvent OnClick;
    std::function<void()> OnSetupParametros;

    /// Fields a condition may name: the dataset's, with their display labels.
    QList<TCampoQbe> Campos() const;
    /// Operator texts, in the order a dialog offers them.
    static QStringList Operadores();

    /// Conditions of the next selection.
    const QList<rtl::TCondicionQbe> &Condiciones() const { return FCondiciones; }
    /// Checks a condition and adds it; raises rtl::Exception with the reason.
    void AgregarCondicion(const rtl::TCondicionQbe &pCondicion);
    void QuitarCondicion(int pInIndice);
    void LimpiarCondiciones() { FCondiciones.clear(); }
    /// Replaces the conditions, each checked first; on a refusal they stay as they were.
    void SetCondiciones(const QList<rtl::TCondicionQbe> &pCondiciones);
    /// A condition as the dialog lists it: "Etiqueta operador valor".
    QString TextoCondicion(int pInIndice) const;

    /// Not owned; without a view a click selects with the conditions as they are.
    void AsignarVista(IVistaQbe *pVista) { FVista = pVista; }
    IVistaQbe *Vista() const { return FVista; }

    /// The button: OnClick, the dialog, and on acceptance the selection. False when
    /// the dialog was cancelled; the conditions are then those from before it.
    bool Click();
    /// The selection with the current conditions.
    void Seleccionar();

private:
    rtl::TQMDBQbe FQbe;
    QList<rtl::TCondicionQbe> FCondiciones;
    IVistaQbe *FVista = nullptr;
};
