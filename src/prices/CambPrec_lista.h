/*
 * Declares the window that lists the price-change documents, filtered by period, status and folio.
 * Its handlers and widgets are public, so callers can drive them directly. muestraEditor lets a
 * caller replace how the document editor is shown. The session reference and the search state stay
 * private.
 */
#pragma once

#include "app/MForm.h"
#include "common/BuscaPalabras.h"
#include "db/MemTable.h"
#include "db/MemTableModelo.h"
#include "prices/Periodo.h"

#include <functional>

class DelegadoResaltado;
class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class Sesion;
class TfCambio_precios;

// "Cambio de precios" (módulo 92): documentos del periodo, por estatus y folio
class TfCambPrec_lista : public TMForm
{
    Q_OBJECT
public:
    explicit TfCambPrec_lista(Sesion &sesion, QWidget *padre = nullptr);
    ~TfCambPrec_lista() override;

    // One row per document, with folio, date and status, which the grid shows through modelo.
    MemTable mCamb{QStringLiteral("mCamb")};
    VistaPeriodo vista;
    // Status letter to filter by: "P", "C", "A", or "T" for all, which adds no status condition.
    QString cEstatus = QStringLiteral("T");

    void FormShow();
    void LlenarGrid();
    void bNewClick();
    void bOpenClick();
    void bPeriodoClick();
    void bUpdateClick();
    void DoEstatusClick();
    void vBuscaChange();
    void LeePeriodoCaptura();
    void LeeVista();
    void GuardaVista(); // lanza ErrorFb
    // Cómo se muestra el editor (las pruebas lo cambian); por omisión EjecutaDialogo
    std::function<void(TfCambio_precios &)> muestraEditor;

    QToolButton *bNew = nullptr, *bOpen = nullptr, *bPeriodo = nullptr, *bUpdate = nullptr, *Estatus = nullptr;
    QAction *aCanceladas = nullptr, *aPendientes = nullptr, *aAplicadas = nullptr, *aTodas = nullptr;
    QLineEdit *vPeriodo = nullptr;
    QLineEdit *vBusca = nullptr;
    QLabel *pCargando = nullptr;
    QTableView *Grid = nullptr;
    MemTableModelo *modelo = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void ponTextoPeriodo();
    void abreEditor(bool nuevo);
    void seguro(const std::function<void()> &f);

    Sesion &m_s;
    // Set on the first show, so FormShow never runs again for this window.
    bool m_iniciada = false;
    // Search words shared by the folio filter and the highlight delegate.
    BuscaPalabras m_busqueda;
    DelegadoResaltado *m_delegado = nullptr;
};
