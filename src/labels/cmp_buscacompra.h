#pragma once

#include "common/BuscaPalabras.h"
#include "db/MemTable.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

class Conexion;
class Consulta;
class MemTableModelo;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class Transaccion;

// Semanas de un año: la semana 1 empieza el primer domingo del año (FechaBase) y se listan
// mientras su primer día siga en el año. "01: 05-Ene - 11-Ene".
struct SemanasAnio
{
    QDate FechaBase;
    QStringList elementos;
    // Posición de la semana que contiene la fecha; la primera (0) si ninguna la contiene
    int semanaDe(const QDate &fecha) const;
    QDate inicio(int posicion) const { return FechaBase.addDays(7 * posicion); }
    QDate fin(int posicion) const { return inicio(posicion).addDays(6); }
};
SemanasAnio ArmaSemanas(int anio);

// "Entradas de inventario": elegir un documento de entrada del ERP por periodo y folio
class Tfcmp_buscacompra : public QDialog
{
    Q_OBJECT
public:
    Tfcmp_buscacompra(Conexion &base, Transaccion &lectura, QWidget *padre = nullptr,
                      const QDate &hoy = QDate::currentDate());
    ~Tfcmp_buscacompra() override;

    MemTable mFacturas{QStringLiteral("mFacturas")};
    MemTable mDetalle{QStringLiteral("mDetalle")};
    const BuscaPalabras &ListaP() const { return m_busqueda; }
    QDate FechaBase;
    const SemanasAnio &semanas() const { return m_semanas; }

    // Periodo elegido
    QDate fecha1() const { return m_fecha1; }
    QDate fecha2() const { return m_fecha2; }
    void BuscaEntradas();
    void CargaDetalle();

    QTableView *gridDocs = nullptr;
    QTableView *gridDet = nullptr;
    QLineEdit *vBusca = nullptr;
    QRadioButton *rFecha = nullptr, *rSemana = nullptr, *rMes = nullptr, *rAnio = nullptr;
    QDateEdit *dtpFecha = nullptr;
    QComboBox *cbSemana = nullptr;
    QComboBox *cbMes = nullptr;
    QSpinBox *spAnioMes = nullptr;
    QSpinBox *spAnio = nullptr;
    QPushButton *bAceptar = nullptr;
    QPushButton *bCancelar = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void periodo();
    void busca(const QString &texto);
    void mueve(int delta);
    void aceptar();

    Conexion &m_base;
    Transaccion &m_lectura;
    std::unique_ptr<Consulta> m_qDocs, m_qDet;
    MemTableModelo *m_modDocs = nullptr;
    MemTableModelo *m_modDet = nullptr;
    BuscaPalabras m_busqueda;
    SemanasAnio m_semanas;
    QDate m_fecha1, m_fecha2;
    int m_docCargado = -1;
    bool m_llenando = false;
};
