#pragma once

#include "platform/data/fieldtype.h"

#include <QString>

namespace rtl {

/// Definition of one field: a plain value, so it can travel between a server and its clients.
struct TFieldDef
{
    TFieldDef() = default;
    TFieldDef(QString name, TFieldType dataType, int size = 0, bool required = false, QString displayLabel = {})
        : Name(std::move(name)), DataType(dataType), Size(size), Required(required), DisplayLabel(std::move(displayLabel))
    {
    }

    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    /// Characters for ftString and ftFixedChar (0: no limit); unused otherwise.
    int Size = 0;
    bool Required = false;
    /// Title shown for the field; empty means the field name.
    QString DisplayLabel;

    bool operator==(const TFieldDef &) const = default;
};

} // namespace rtl
