#pragma once

#include "platform/core/formatsettings.h"

#include <gtest/gtest.h>

namespace prueba {

/// Every case runs under the default settings (decimal comma, thousands point),
/// and leaves them so for the next one.
class AjustesPorDefecto : public testing::Test
{
protected:
    void SetUp() override { rtl::FormatSettings() = rtl::TFormatSettings::espanolColombia(); }
    void TearDown() override { rtl::FormatSettings() = rtl::TFormatSettings::espanolColombia(); }
};

} // namespace prueba
