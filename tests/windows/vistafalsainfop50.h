/*
 * Records the calls TFrmInfoP50 makes on its view, by name and in order, so a test can check which
 * came and when. Enlazar keeps the model pointer, and Procesar uses it to sample the counter label
 * and to let the test act in the middle of a pump.
 */
#pragma once

#include "windows/frminfop50.h"
#include "windows/ivistainfop50.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Records what the model asks of its view; alProcesar plays the user during a pump.
class TVistaFalsaInfoP50 : public IVistaInfoP50
{
public:
    std::vector<std::string> llamadas;
    TFrmInfoP50 *modelo = nullptr;
    std::function<void(TFrmInfoP50 &)> alProcesar;
    std::vector<QString> contadorAlProcesar; // LItemActual as each pump saw it

    void Enlazar(TFrmInfoP50 *pModelo) override
    {
        modelo = pModelo;
        llamadas.push_back(pModelo ? "Enlazar" : "Desenlazar");
    }
    void Mostrar(const TFrmInfoP50 &) override { llamadas.push_back("Mostrar"); }
    void Ocultar(const TFrmInfoP50 &) override { llamadas.push_back("Ocultar"); }
    void Actualizar(const TFrmInfoP50 &) override { llamadas.push_back("Actualizar"); }
    void Procesar() override
    {
        llamadas.push_back("Procesar");
        // Sampled before alProcesar runs, so the entry is the label as the pump began.
        if (modelo)
            contadorAlProcesar.push_back(modelo->LItemActual());
        if (alProcesar && modelo)
            alProcesar(*modelo);
    }

    int Cuenta(const std::string &pLlamada) const { return int(std::count(llamadas.begin(), llamadas.end(), pLlamada)); }
    // Keeps modelo and alProcesar, so the link survives and later counts start from zero.
    void Olvidar()
    {
        llamadas.clear();
        contadorAlProcesar.clear();
    }
};
