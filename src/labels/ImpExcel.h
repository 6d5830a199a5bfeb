#pragma once

#include <QDialog>

class LectorAjustesEtiquetas;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Importar de Excel": columnas de clave, nombre, unidades y localización, y el primer renglón
class TfImpExcel : public QDialog
{
    Q_OBJECT
public:
    explicit TfImpExcel(LectorAjustesEtiquetas &ajustes, QWidget *padre = nullptr);

    // Al mostrarse: los cuatro campos guardados ("A", "B", "C", "2" si están vacíos)
    void FormShow();
    // "&Aceptar": revisa las letras y, si se pidió, guarda la configuración
    void bAceptarClick();

    QLineEdit *vExcelClave = nullptr;
    QLineEdit *vExcelNombre = nullptr;
    QLineEdit *vExcelUnidades = nullptr;
    QLineEdit *edExcelLoc = nullptr;
    QSpinBox *vExcelRenglon = nullptr;
    QCheckBox *chSaveConfig = nullptr;
    QPushButton *bAceptar = nullptr;
    QPushButton *bCancelar = nullptr;

private:
    LectorAjustesEtiquetas &m_ajustes;
};
