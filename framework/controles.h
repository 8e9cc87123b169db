#pragma once

#include "platform/core/archivonuevo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rtl {
class TDataSet;
}

/// Base of the framework's components: what an event handler receives as its sender.
class TObject
{
public:
    explicit TObject(QString pStName = {}) : Name(std::move(pStName)) {}
    virtual ~TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;

    QString Name;
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

/// A font as the design gives it; the view maps it to the platform's fonts.
struct TFuente
{
    QString Nombre;
    /// Height in pixels; 0 for the form's own.
    int AltoPixeles = 0;
    /// Packed as red + green * 256 + blue * 65536.
    int Color = 0;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised };

/// A panel: a caption, a size and its bevel. A zero size leaves the size to the layout.
class TPanel : public TObject
{
public:
    using TObject::TObject;
    QString Caption;
    bool Visible = true;
    int Width = 0;
    int Height = 0;
    TBevelCut BevelInner = TBevelCut::bvNone;
    TBevelCut BevelOuter = TBevelCut::bvRaised;
};

class TEtiqueta : public TObject
{
public:
    TEtiqueta(QString pStName, QString pStCaption) : TObject(std::move(pStName)), Caption(std::move(pStCaption)) {}
    QString Caption;
};

/// A push button; Click fires OnClick only while enabled.
class TBoton : public TObject
{
public:
    TBoton(QString pStName, QString pStCaption) : TObject(std::move(pStName)), Caption(std::move(pStCaption)) {}

    QString Caption;
    bool Enabled = true;
    TFuente Font;
    /// Name of the picture beside the caption ("aceptar", "error"...); the view draws it.
    QString Glyph;
    QString Hint;
    TNotifyEvent OnClick;

    void Click()
    {
        if (Enabled && OnClick)
            OnClick(this);
    }
};

/// A save dialog's settings. The filter is the platform's: description and pattern
/// pairs separated by "|", patterns of a pair separated by ";".
class TDialogoGuardar : public TObject
{
public:
    using TObject::TObject;
    QString FileName;
    /// FileName as checked when it was chosen, where the dialog checked it.
    std::optional<rtl::TDestino> Destino;
    /// With its point, as ".txt", or without it.
    QString DefaultExt;
    QString Filter;
    QString InitialDir;
    QString Title;

    /// The filter as name filters of the form "Descripción (*.a *.b)", one per pair.
    QStringList FiltrosNombre() const;
    /// The default extension without its point.
    QString ExtensionSinPunto() const;
};

/// A column of a data-aware grid. Width 0 takes the grid's default; an empty title
/// takes the field's display label.
struct TColumnaGrilla
{
    QString FieldName;
    int Width = 0;
    QString Title;
};

/// A data-aware grid: the dataset it shows and its columns. Whoever changes the
/// dataset's rows or state calls DatosCambiados, so that views read it again.
class TDBGrid : public TObject
{
public:
    using TObject::TObject;
    rtl::TDataSet *DataSet = nullptr;
    QList<TColumnaGrilla> Columns;
    TFuente TitleFont;
    /// Background in the system's tooltip colour.
    bool FondoInformacion = false;

    /// The column's title: its own, else the field's display label, else the field name.
    QString Titulo(int pInColumna) const;
    /// Rows to show: the dataset's records when it is open, else 0.
    int Filas() const;
    /// The value of a row (from 0) and a column as text; moves the dataset's cursor.
    QString Texto(int pInFila, int pInColumna) const;
    /// Whether the column's field is a number (shown right-aligned).
    bool Numerica(int pInColumna) const;
    /// Characters a column without a width of its own makes room for: what its
    /// field's values need (a text field's size, a number's digits, a date).
    int CaracteresPorDefecto(int pInColumna) const;

    void DatosCambiados() { ++FVersion; }
    int Version() const { return FVersion; }

private:
    int FVersion = 0;
};
