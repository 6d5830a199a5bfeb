#pragma once

#include "db/MemTable.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

class Conexion;
class Consulta;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class Transaccion;

// Elecciones del filtro de artículos ("Agregar artículos") y su consulta. Las condiciones van
// con EXISTS (sin multiplicar renglones por precios, claves o clasificadores) y los ids y las
// fechas como parámetros. Sirve a las etiquetas y al cambio de precios.
struct FiltroArticulos
{
    bool ultimos = true;        // "Que hayan cambiado de &Precio en el periodo"
    bool linea = false;         // "Todos los de la &Línea"
    bool almacen = false;       // "Los que tengan &Existencia en el almacén"
    bool clasificadores = false; // "&Clasificadores"
    bool todos = false;         // "&Todos"
    QDate inicio, fin;
    int IDlinea = 0, IDalmacen = 0, IDclasi = 0;

    bool algunoMarcado() const { return ultimos || linea || almacen || clasificadores || todos; }
    // Condiciones sobre el alias "a" de ARTICULOS unidas con AND, sin "WHERE"; vacía = todos
    QString condiciones() const;
    // Asigna los parámetros que usan las condiciones (:fecha1, :fecha2, :linea, :clasif, :alm)
    void asigna(Consulta &q) const;
    // Ids de los artículos del filtro, en orden de id
    QList<int> ids(Conexion &base, Transaccion &lectura) const;

    // Lo recordado en el archivo de ajustes local, sección "Etiquetas" (fechas dd/MM/yyyy)
    static FiltroArticulos lee(const QString &rutaIni, const QDate &hoy = QDate::currentDate());
    // Escribe almacen, linea, RB_ultimos, RB_lineas, RB_almacenes, RB_todos, Finicio y FFinal
    bool guarda(const QString &rutaIni) const;
    int Clasificador = 0; // leído, nadie lo escribe
};

// Diálogo "Agregar artículos": qué artículos agregar al lote o al cambio de precios.
// Recibe la base, su transacción de lectura y el archivo de ajustes; 'etiquetas' es false
// cuando lo abre el cambio de precios (entonces muestra "&Usar costo general").
class TfAddArticulos : public QDialog
{
    Q_OBJECT
public:
    TfAddArticulos(Conexion &base, Transaccion &lectura, const QString &rutaIni, bool etiquetas,
                   QWidget *padre = nullptr);
    ~TfAddArticulos() override;

    // Lo elegido (después de Aceptar)
    FiltroArticulos filtro() const;
    bool etiquetas;
    bool cargarart = false;
    int IDlinea = 0, IDalmacen = 0, IDclasi = 0;
    bool usarCosto() const;
    QString costoGeneral() const;

    MemTable mLineas{QStringLiteral("mLineas")}, mAlm{QStringLiteral("mAlm")}, mCla{QStringLiteral("mCla")};

    QCheckBox *rUltimos = nullptr;
    QDateEdit *dtpFecIni = nullptr;
    QDateEdit *dtpFecFin = nullptr;
    QCheckBox *rLinea = nullptr;
    QComboBox *cLinea = nullptr;
    QCheckBox *rAlmacen = nullptr;
    QComboBox *cAlmacen = nullptr;
    QCheckBox *rClasificadores = nullptr;
    QComboBox *cClasific = nullptr;
    QCheckBox *rTodos = nullptr;
    QCheckBox *chkCosto = nullptr;
    QLineEdit *edtCosto = nullptr;
    QPushButton *bAceptar = nullptr;
    QPushButton *bCancelar = nullptr;

    // "&Aceptar": revisa que cada filtro marcado tenga su elección y guarda las elecciones
    bool Validar();

private:
    void llenaLista(MemTable &tabla, QComboBox *combo, const QString &sql, int elegido);
    void aceptar();

    Conexion &m_base;
    Transaccion &m_lectura;
    QString m_rutaIni;
};
