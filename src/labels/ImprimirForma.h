#pragma once

#include <QDialog>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Sesion;
class FuenteDatos;
class Informe;
class MemTable;
class MemTableModelo;
class PanelAvisosForma;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// Dibujo pequeño de la primera hoja de la forma: las posiciones que se saltan van en gris.
// Un clic en una etiqueta la elige como la primera.
class MiniaturaHoja : public QWidget
{
    Q_OBJECT
public:
    explicit MiniaturaHoja(QWidget *padre = nullptr);
    // Papel y etiquetas en milímetros
    void ponHoja(QSizeF papel, QList<QRectF> etiquetas);
    void ponInicio(int posicion); // desde 1
    int inicio() const { return m_inicio; }
    int etiquetas() const { return int(m_etiquetas.size()); }
    // Etiqueta bajo ese punto del dibujo (desde 1); 0 si no hay
    int posicionEn(QPointF punto) const;
    QRectF rectanguloDe(int posicion) const; // en el dibujo

signals:
    void elegida(int posicion);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    double escala() const;
    QSizeF m_papel;
    QList<QRectF> m_etiquetas;
    int m_inicio = 1;
};

// Desplazamiento en milímetros de lo impreso en una impresora, guardado por estación
// (archivo de ajustes local) y por nombre de impresora
struct DesplazamientoImpresora
{
    double x = 0;
    double y = 0;
};
DesplazamientoImpresora LeeDesplazamiento(const QString &impresora);
bool GuardaDesplazamiento(const QString &impresora, const DesplazamientoImpresora &d);

// Diálogo "Imprimir": elige impresora y forma (.fr3 de la carpeta Formatos), vista previa,
// impresión sin preguntar y, para el administrador, el diseñador.
class TfImprimirForma : public QDialog
{
    Q_OBJECT
public:
    // Sin sesión (sin base de datos) no recuerda la forma elegida ni ofrece "Diseño"
    explicit TfImprimirForma(Sesion *sesion, QWidget *padre = nullptr);
    ~TfImprimirForma() override;

    // Entradas del llamador
    void ponDatos(const FuenteDatos *datos) { m_datos = datos; } // se expone como "frxDBDataset"
    void ponTablaNota(MemTable *mArtImp) { m_tablaNota = mArtImp; } // destino de la nota general
    QString Sistema;
    QString Ventana;
    // Carpeta de las formas (por omisión la carpeta del programa + "Formatos/")
    void ponCarpetaFormas(const QString &carpeta) { m_carpetaFmt = carpeta; }
    QString CarpetaFmt() const { return m_carpetaFmt; }

    void CargaFormas();
    void GuardaForma();
    void PasaNotaGeneral();
    void DatosImpresora();

    void bVistaPreviaClick();
    void bImprimirClick();
    void bDisenoClick();
    void bCalibracionClick();

    // Forma elegida ("" mientras el campo sigue en gris)
    QString forma() const;
    void ponForma(const QString &nombre);
    QStringList formas() const; // nombres de la lista

    QTabWidget *paginas() const { return m_paginas; }
    QComboBox *cbImpresora() const { return m_cbImpresora; }
    QLineEdit *eForma() const { return m_eForma; }
    QPlainTextEdit *mNota() const { return m_nota; }
    QTableView *gFormas() const { return m_gFormas; }
    QPushButton *bImprimir() const { return m_bImprimir; }
    QPushButton *bVistaPrevia() const { return m_bVistaPrevia; }
    QPushButton *bDiseno() const { return m_bDiseno; }
    QPushButton *bLimpiar() const { return m_bLimpiar; }
    QPushButton *bPropiedades() const { return m_bPropiedades; }
    QLabel *lEstado() const { return m_lEstado; }
    QLabel *lTipo() const { return m_lTipo; }
    QLabel *lUbicacion() const { return m_lUbicacion; }
    QLabel *lComentario() const { return m_lComentario; }
    QComboBox *cbLenguaje() const { return m_cbLenguaje; }     // Imagen / ZPL, por impresora
    QComboBox *cbResolucion() const { return m_cbResolucion; } // 203 / 300 ppp de la térmica
    QSpinBox *sInicio() const { return m_sInicio; }
    MiniaturaHoja *hoja() const { return m_hoja; }
    QDoubleSpinBox *sDesplazamientoX() const { return m_sDesplX; }
    QDoubleSpinBox *sDesplazamientoY() const { return m_sDesplY; }
    QPushButton *bCalibracion() const { return m_bCalibracion; }
    PanelAvisosForma *avisosForma() const { return m_avisos; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    Sesion *m_sesion;
    void FormShow();
    void cambiaImpresora();
    void tomaFormaDeLista();
    bool cargaInforme(); // false (con aviso) si el archivo de la forma no existe
    QString rutaForma() const;
    void cargaLenguaje();
    void guardaLenguaje();
    // Imagen de la página o ZPL, según la impresora; sigue el trabajo en la cola hasta que termina
    bool imprimeTrabajo(QString &error);
    void cargaAvisos(); // avisos del motor para la forma elegida con los datos
    void ajustaAlto();
    void cargaHoja();          // posiciones de la primera hoja de la forma elegida
    void cargaDesplazamiento(); // de la impresora elegida
    void guardaDesplazamiento();

    const FuenteDatos *m_datos = nullptr;
    MemTable *m_tablaNota = nullptr;
    QString m_carpetaFmt;
    std::unique_ptr<MemTable> m_mForma;
    MemTableModelo *m_modeloFormas = nullptr;
    std::unique_ptr<Informe> m_informe;
    bool m_formaElegida = false;
    bool m_mostrado = false;

    QTabWidget *m_paginas;
    QComboBox *m_cbImpresora;
    QPushButton *m_bPropiedades;
    QComboBox *m_cbLenguaje, *m_cbResolucion;
    QLabel *m_lEstado, *m_lTipo, *m_lUbicacion, *m_lComentario;
    QLineEdit *m_eForma;
    QPlainTextEdit *m_nota;
    QPushButton *m_bLimpiar;
    QTableView *m_gFormas;
    QPushButton *m_bDiseno, *m_bImprimir, *m_bVistaPrevia, *m_bCancelar;
    // Hoja usada en parte y calibración de la impresora
    QSpinBox *m_sInicio;
    MiniaturaHoja *m_hoja;
    QDoubleSpinBox *m_sDesplX, *m_sDesplY;
    QPushButton *m_bCalibracion;
    PanelAvisosForma *m_avisos;
    bool m_cargandoDespl = false;
};

// Impresora actual del programa (la última elegida en el diálogo; al inicio la del sistema)
QString ImpresoraActual();

// Abre el diseñador de formas (lo instala el programa); sin él se avisa que no está disponible
using AbridorDisenador = std::function<void(const QString &rutaForma, const FuenteDatos *datos, QWidget *padre)>;
void PonAbridorDisenador(AbridorDisenador abridor);
