#pragma once

#include "platform/sql/ssqlcursor.h"

#include <gtest/gtest.h>

namespace prueba {

inline QList<QList<rtl::Variant>> TodasLasFilas(rtl::SSqlCursor &c) { return c.FetchRows(0, int(c.RecordCount())); }

/// A grouping read in parts gives the rows of the statement read whole, also across a part's end.
inline void EsperarLaMismaLectura(rtl::SSqlCursor &pPartes, rtl::SSqlCursor &pEntera)
{
    EXPECT_GT(pEntera.RecordCount(), 100);
    EXPECT_EQ(pPartes.FieldDefs(), pEntera.FieldDefs());
    EXPECT_EQ(pPartes.RecordCount(), pEntera.RecordCount());
    EXPECT_EQ(TodasLasFilas(pPartes), TodasLasFilas(pEntera));
    // A range that crosses from one part into the next.
    EXPECT_EQ(pPartes.FetchRows(37, 211), pEntera.FetchRows(37, 211));
}

} // namespace prueba
