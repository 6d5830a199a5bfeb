#pragma once

#include <QDialog>

class Conexion;
class MemTable;
class MemTableModelo;
class QTableView;
class QToolButton;
class Sesion;
class Transaccion;

// Campos de la regla de cada lista que esta ventana agrega a mCmpPrecios: terminación (centavos,
// nulo sin terminación), redondeo ("A", "B", "C") y margen mínimo (% sobre el costo, nulo sin mínimo)
namespace CamposRegla {
inline const QString Terminacion = QStringLiteral("terminacion");
inline const QString Redondeo = QStringLiteral("redondeo");
inline const QString MargenMinimo = QStringLiteral("margen_minimo");
} // namespace CamposRegla
void AseguraCamposRegla(MemTable &mCmpPrecios);

// Listas de precios a capturar (TLV_CMP_PRECIOS) en la tabla del módulo de datos, con la regla
// de cada una (TLV_CMP_PRECIOS_EXTRA, si la base la tiene): lectura ordenada por margen sugerido
void CargaListasConfig(Conexion &bd, Transaccion &lectura, MemTable &mCmpPrecios);
// Reemplazo completo en una transacción propia: se borra todo y se insertan los renglones con
// lista y nombre; POSICION cuenta todos los renglones (puede tener huecos). Las reglas se
// reemplazan en la misma transacción. Lanza ErrorFb (nada cambia) si la base rechaza algo,
// p. ej. la misma lista dos veces.
void GuardaListasConfig(Conexion &bd, MemTable &mCmpPrecios);

// Ventana "Listas de  precios.": ajustes de las listas que calcula el editor de cambios
class TfListas_config : public QDialog
{
    Q_OBJECT
public:
    explicit TfListas_config(Sesion &sesion, QWidget *padre = nullptr);
    ~TfListas_config() override;

    bool aplicada = false; // solo lectura (documento aplicado o cancelado); lo pone quien la abre
    bool CambioP = false;  // se guardó un cambio: el editor rehace sus columnas

    void FormShow();
    void bEditClick();
    void bSaveCloseClick();
    bool enEdicion() const;
    bool hayReglas() const { return m_hayReglas; } // la base tiene la tabla de las reglas

    QTableView *grid() const { return m_grid; }
    QToolButton *bEdit() const { return m_bEdit; }
    QToolButton *bSaveClose() const { return m_bSaveClose; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void ponEditable(bool si);
    void agregaRenglon();

    Sesion &m_s;
    MemTableModelo *m_modelo = nullptr;
    QTableView *m_grid = nullptr;
    QToolButton *m_bEdit = nullptr;
    QToolButton *m_bSaveClose = nullptr;
    bool m_mostrado = false;
    bool m_hayReglas = false;
};
