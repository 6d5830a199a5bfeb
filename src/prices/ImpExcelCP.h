#pragma once

#include "common/Moneda.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class Conexion;
class DocumentoPrecios;
class LibroCalculo;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Sesion;
class Transaccion;

// Costo escrito en una celda: "." decimal y "," de miles (el formato del sistema); también
// "12,5" o "12,50" (una sola coma seguida de una o dos cifras) como coma decimal.
// ok=false si no es un número.
Moneda CostoDeTexto(const QString &texto, bool *ok);

// Columnas (desde 1; nombre 0 = sin búsqueda por nombre) y primer renglón de la hoja
struct ColumnasImportacion
{
    int clave = 1, nombre = 2, precio = 3;
    int renglon = 2;
    QString prefijo;
};

// Lectura de una hoja a una lista de preparación: nada toca el documento hasta el final
struct Importacion
{
    struct Entrada
    {
        int renglon = 0;
        QString clave; // vacía cuando se encontró por nombre
        int articuloId = 0;
        Moneda costo;
    };
    int renglones = 0; // renglones con algún dato entre el primero y el último usado
    std::vector<Entrada> entradas;
    int importados = 0;
    // Detalle de lo que no entró, una línea por renglón (con CR LF)
    QString noEncontrados, repetidos, sinPrecio, costoCero;
    int nNoEncontrados = 0, nRepetidos = 0, nSinPrecio = 0, nCostoCero = 0;
};

// Busca cada renglón por nombre y luego por clave (con prefijo). Lanza ErrorFb.
Importacion LeeImportacion(Conexion &bd, Transaccion &lectura, const LibroCalculo &libro,
                           const ColumnasImportacion &col);
// Reemplaza los renglones del documento con la lista de preparación; los de costo cero que el
// documento descarta pasan al detalle
void AplicaImportacion(DocumentoPrecios &doc, Importacion &imp);
// Aviso final y texto para el portapapeles (vacío si no hay detalle)
QString MensajeImportacion(const Importacion &imp);
QString DetalleImportacion(const Importacion &imp);

// Diálogo "Importar de Excel": columnas de la hoja y primer renglón
class TfImpExcelCP : public QDialog
{
    Q_OBJECT
public:
    explicit TfImpExcelCP(Sesion &sesion, QWidget *padre = nullptr);

    void FormShow();
    void bAceptarClick();
    ColumnasImportacion columnas() const;

    QLineEdit *vExcelClave, *vExcelNombre, *vExcelPrecio, *vExcelPrefijo;
    QSpinBox *vExcelRenglon;
    QCheckBox *chGuardar;
    QPushButton *bAceptar, *bCancelar;

protected:
    void showEvent(QShowEvent *e) override;

private:
    Sesion &m_s;
    bool m_mostrado = false;
};

// "Importar" del editor: archivo, columnas, pregunta si reemplaza, lectura y aviso
void ImportarDeExcel(Sesion &s, DocumentoPrecios &doc, QWidget *padre);
