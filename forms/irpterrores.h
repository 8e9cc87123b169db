#pragma once

#include "framework/frmformaprocesos.h"

namespace rtl {
class SClientDataSet;
}

/// The library's error report as the process form calls it: the report of the last
/// run's errors, shown in the preview the form hands over.
class IRptErrores : public IConReportes
{
public:
    virtual void GenerarRptError(qint32 pInSessionID, rtl::SClientDataSet &pQryGnEmpre, bool pBoCliente) = 0;
};
