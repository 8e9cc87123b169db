/*
 * Records the calls TFrmProgress makes on its view and plays the user's part. Enlazar stores the
 * model that Procesar hands to alProcesar, and Preguntar returns the preset respuesta after
 * keeping the question's text and title for the test to check.
 */
#pragma once

#include "windows/frmprogress.h"
#include "windows/ivistaprogress.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Records what the model asks of its view, answers its question with `respuesta`;
// alProcesar plays the user during a pump.
class TVistaFalsaProgress : public IVistaProgress
{
public:
    std::vector<std::string> llamadas;
    TFrmProgress *modelo = nullptr;
    std::function<void(TFrmProgress &)> alProcesar;
    bool respuesta = false;
    QString preguntaMensaje;
    QString preguntaTitulo;

    void Enlazar(TFrmProgress *pModelo) override
    {
        modelo = pModelo;
        llamadas.push_back(pModelo ? "Enlazar" : "Desenlazar");
    }
    void Mostrar(const TFrmProgress &) override { llamadas.push_back("Mostrar"); }
    void Ocultar(const TFrmProgress &) override { llamadas.push_back("Ocultar"); }
    void Actualizar(const TFrmProgress &) override { llamadas.push_back("Actualizar"); }
    void Procesar() override
    {
        llamadas.push_back("Procesar");
        if (alProcesar && modelo) {
            // Taken out of the member before it runs, so a pump started from inside the action
            // finds nothing to call and does not recurse.
            auto accion = std::move(alProcesar); // once
            // A moved-from std::function is left in an unspecified state, so it is emptied
            // explicitly.
            alProcesar = nullptr;
            accion(*modelo);
        }
    }
    bool Preguntar(const QString &pStMensaje, const QString &pStTitulo) override
    {
        llamadas.push_back("Preguntar");
        preguntaMensaje = pStMensaje;
        preguntaTitulo = pStTitulo;
        return respuesta;
    }

    int Cuenta(const std::string &pLlamada) const { return int(std::count(llamadas.begin(), llamadas.end(), pLlamada)); }
};
