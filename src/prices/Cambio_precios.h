#pragma once

#include "common/BuscaPalabras.h"
#include "db/MemTable.h"
#include "db/MemTableModelo.h"
#include "prices/DocumentoPrecios.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class Sesion;
class DelegadoResaltado;

// Rejilla del editor: las columnas de precio muestran (y reciben) el precio con o sin impuestos
// según el documento; las ediciones pasan por el documento, que valida y recalcula.
class ModeloCambio : public MemTableModelo
{
    Q_OBJECT
public:
    ModeloCambio(DocumentoPrecios &doc, QObject *padre = nullptr);
    void construye(); // columnas y bandas de las listas del documento
    // Lista y clase de una columna: 'p' precio sugerido, 'a' actual, 'u' porcentaje, 0 fija
    int listaDe(int columna) const;
    char claseDe(int columna) const;
    int primeraDeListas() const { return 6; }
    // Aviso de una edición rechazada (lo muestra la ventana)
    std::function<void(const QString &)> alRechazar;

    QVariant data(const QModelIndex &indice, int rol = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &indice, const QVariant &valor, int rol = Qt::EditRole) override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;
    void refresca(); // todo se vuelve a leer (impuestos, recalcular)

private:
    DocumentoPrecios &m_doc;
};

// "Cambio de precios": editor de un documento (nuevo o guardado)
class TfCambio_precios : public QDialog
{
    Q_OBJECT
public:
    explicit TfCambio_precios(Sesion &sesion, QWidget *padre = nullptr);
    ~TfCambio_precios() override;

    // Los pone la lista antes de mostrarlo
    bool Nuevo = true;
    QString Folio;    // forma visible de la lista
    QString Estatus;  // letra del documento; "E" al cerrar tras guardar
    QString EstLsta;
    int Modulo = 92;
    quint32 Acceso = 0;

    DocumentoPrecios &doc() { return *m_doc; }
    MemTable &mCamb() { return m_doc->mCamb(); }
    MemTable &mArticulos() { return m_mArticulos; }

    // Arranque (corre una vez al mostrarse): bandas y documento
    void FormShow();
    void CreaColumnas();
    void CargaDocumento();
    void bNewClick();
    void bSaveClick();
    void vClave2Enter();
    void bBuscarClick();
    void bAddArtsClick();
    void chConImptoChange();
    void DoIndexClick(int tag);
    void vBuscaChange();
    // Acciones sobre el documento entero (aplicar, cancelar, eliminar, imprimir, importar,
    // listas); viven en Cambio_preciosAcciones.cpp
    void bAplicaClick();
    void bCancelClick();
    void bEliminarClick();
    void bPrintClick();
    void bImportarClick();
    void btListaConfClick();
    void Recalcular();
    void marcaVisibles(int modo); // 0 todo, 1 nada, 2 invierte
    void reject() override;       // cerrar: pregunta si hay cambios sin guardar

    // Controles (públicos para las pruebas)
    QToolButton *bNew = nullptr;
    QLineEdit *vClave2 = nullptr;
    QToolButton *bBuscar = nullptr;
    QToolButton *bAddArts = nullptr;
    QToolButton *bSave = nullptr;
    QToolButton *bAplica = nullptr;
    QToolButton *bEliminar = nullptr;
    QToolButton *bCancel = nullptr;
    QComboBox *vFormatos = nullptr;
    QToolButton *bMenu = nullptr;
    QAction *aImportar = nullptr;
    QAction *bPrint = nullptr;
    QAction *aRecalcular = nullptr;
    QCheckBox *chConImpto = nullptr;
    QLabel *lbEstatus = nullptr;
    QToolButton *btListaConf = nullptr;
    QRadioButton *rClave = nullptr;
    QRadioButton *rLinea = nullptr;
    QRadioButton *rNombre = nullptr;
    QLineEdit *vBusca = nullptr;
    QTableView *Grid = nullptr;
    ModeloCambio *modelo = nullptr;
    QMenu *menuGrid = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void ponEstatus();
    void ponPermisos();
    void muestraAvisos();
    void anchos();
    bool puedeCerrar();
    void errorBase(const QString &entrada, const std::exception &e);

    Sesion &m_s;
    std::unique_ptr<DocumentoPrecios> m_doc;
    MemTable m_mArticulos{QStringLiteral("mArticulos")};
    bool m_articulosLlenos = false;
    bool m_iniciado = false;
    BuscaPalabras m_busqueda;
    DelegadoResaltado *m_delegado = nullptr;
};
