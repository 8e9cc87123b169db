#pragma once

#include "library/ivistareporte.h"

#include <QDialog>
#include <QList>
#include <QPrinter>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class TRptErrores;
struct TCoincidenciaRpt;

/// The pages of a prepared report, one under the other, at a zoom; the match
/// of a search is marked.
class TLienzoReporte : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Separacion = 12;

    explicit TLienzoReporte(const TRptErrores &pRpt, QWidget *pPadre = nullptr);

    /// 1 is the page at its own size on this screen.
    double Zoom() const { return FZoom; }
    void SetZoom(double pZoom);
    /// Pixels of this widget per millimetre of the page.
    double PxPorMm() const;
    /// The page's rectangle in this widget, from 0.
    QRect RectPagina(int pInPagina) const;
    /// The page at a height of this widget, from 0 (the gap above a page counts as that page).
    int PaginaEn(int pInY) const;
    /// The rectangle of a match in this widget.
    QRect RectCoincidencia(const TCoincidenciaRpt &pCoincidencia) const;
    void Marcar(int pInPagina, const QRectF &pMarcoMm);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *pEvento) override;

private:
    const TRptErrores &FRpt;
    double FZoom = 1;
    int FPaginaMarcada = -1;
    QRectF FMarcado;
};

/// The preview window of a prepared report: read only; print, page set-up,
/// export to PDF, zoom, navigation and search. It opens at 100 %.
class TFrmVistaReporte : public QDialog
{
    Q_OBJECT
public:
    /// Zoom choices that follow the window's size.
    static constexpr int AnchoDePagina = -1;
    static constexpr int PaginaCompleta = -2;

    explicit TFrmVistaReporte(TRptErrores &pRpt, QWidget *pPadre = nullptr);
    ~TFrmVistaReporte() override;

    TLienzoReporte &Lienzo() const { return *FLienzo; }
    /// The page at the top of the view, from 1.
    int PaginaActual() const;
    void IrAPagina(int pInPagina);
    /// Zoom in percent, or AnchoDePagina / PaginaCompleta.
    void SetZoomPorciento(int pInPorciento);
    /// Marks the next place where the text of the search box shows; false when it shows nowhere.
    bool BuscarSiguiente();
    /// Writes the report as a PDF; shows the error instead of raising it.
    bool ExportarPdf(const QString &pStRuta);

protected:
    void resizeEvent(QResizeEvent *pEvento) override;

private:
    void armar();
    void aplicarZoom(double pZoom);
    void zoomDeLista(int pInIndice);
    void pasoDeZoom(int pInPaso);
    void actualizarPagina();
    QPrinter &impresora();
    void imprimir();
    void configurarPagina();
    void exportar();

    TRptErrores &FRpt;
    TLienzoReporte *FLienzo = nullptr;
    QScrollArea *FDesplazable = nullptr;
    QComboBox *FZoom = nullptr;
    QSpinBox *FPagina = nullptr;
    QLabel *FTotal = nullptr;
    QLineEdit *FBuscar = nullptr;
    QLabel *FEstado = nullptr;
    std::unique_ptr<QPrinter> FImpresora;
    QString FBuscado;
    QList<TCoincidenciaRpt> FCoincidencias;
    int FSiguiente = 0;
    /// AnchoDePagina or PaginaCompleta while one of them is chosen; 0 otherwise.
    int FAjuste = 0;
};

/// The Qt preview of the error report: each Mostrar opens one modal window over
/// `pPadre` and returns when the user closes it.
class TVistaQtReporte : public IVistaReporte
{
public:
    explicit TVistaQtReporte(QWidget *pPadre = nullptr) : FPadre(pPadre) {}

    void Mostrar(TRptErrores &pRpt) override;
    /// The window open now; nullptr when none is.
    TFrmVistaReporte *Ventana() const { return FVentana; }

private:
    QWidget *FPadre;
    TFrmVistaReporte *FVentana = nullptr;
};
