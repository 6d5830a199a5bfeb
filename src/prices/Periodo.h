#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QDateEdit;
class QRadioButton;
class QSpinBox;
class QPushButton;

// Periodo que muestra la lista de cambios de precio (sin ventana)
struct VistaPeriodo
{
    int cPeriodo = 0; // 0 todos, 1 meses, 2 periodo, 3 días, 4 captura, 5 hoy
    int cMeses = 1;
    int cDias = 1;
    QDate cfecha1, cfecha2; // periodo elegido (nulas = 0)
    QDate pfecha1, pfecha2; // periodo de captura del ERP

    // Fechas del filtro para 'hoy'; false si no hay condición de fecha
    bool rango(const QDate &hoy, QDate *desde, QDate *hasta) const;
    // Leyenda del periodo (TextoPeriodo); con captura sin fechas pasa a "todos"
    QString texto(const QDate &hoy);
    // Valor guardado "periodo;meses;días;inicio;fin" (días desde la fecha cero)
    QString valorGuardado() const;
    // Lee un valor guardado; uno malo o de dos partes o menos deja todo como está (false)
    bool lee(const QString &valor, const QDate &hoy);
};

// Leyenda de un rango de fechas
QString TextoRango(const QDate &inicio, const QDate &fin);
// "dd/mm/aaaa" a fecha; menos de dos "/" da hoy
QDate FechaDeTexto(const QString &texto);

// "Período a mostrar"
class TfPeriodo : public QDialog
{
    Q_OBJECT
public:
    explicit TfPeriodo(QWidget *padre = nullptr);
    void ponVista(const VistaPeriodo &v); // antes de mostrar
    void tomaVista(VistaPeriodo &v) const; // tras Aceptar
    int opcion() const; // Tag de la opción elegida

    QRadioButton *rTodos = nullptr, *rMeses = nullptr, *rPeriodo = nullptr, *rDias = nullptr,
                 *rCaptura = nullptr, *rHoy = nullptr;
    QSpinBox *vMeses = nullptr, *vDias = nullptr;
    QDateEdit *vInicial = nullptr, *vFinal = nullptr;
    QPushButton *bAceptar = nullptr, *bCancelar = nullptr;

    void habilita();
    void vFinalEnter();
    void bAceptarClick();
};
