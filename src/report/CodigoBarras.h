#pragma once

#include "report/Plantilla.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// Códigos de barras con libzint, como figuras (rectángulos y textos) que se dibujan a
// cualquier escala: vectores en PDF e impresora, módulos enteros en imágenes.

struct SimboloBarras
{
    struct Texto
    {
        QPointF posicion;   // línea base
        double tamano = 0;
        int alineacion = 0; // 0 centro, 1 izquierda, 2 derecha
        QString texto;
    };
    bool valido = false;
    bool bidimensional = false;
    QString error;
    double ancho = 0, alto = 0; // en módulos
    int modulos = 0;            // ancho de las barras en módulos (sin zonas quietas)
    QList<QRectF> barras;
    QList<Texto> textos;
    QString legible;            // texto para leer (con el dígito verificador que agregue zint)
};

// Cómo se codifica y se dibuja un código de una vista
struct OpcionesCodigo
{
    bool muestraTexto = true;
    bool verificador = false;
    double zoom = 1;                      // ancho del módulo en unidades del pintor (1/96 de pulgada)
    AlineaH alinea = AlineaH::Izquierda;  // dónde se ancla el código dentro de su caja
    int nivelQr = 0;                      // corrección de errores de QR: 1 L, 2 M, 3 Q, 4 H; 0 = M
    int zonaQuieta = -1;                  // margen de los bidimensionales en módulos; -1 = ninguno
};

// Simbología de zint para un BarType de las formas; -1 si no se conoce
int SimbologiaZint(const QString &tipoBarras);
// BarType que dibuja una fuente de código de barras (p. ej. las de Code 39); vacío si no lo es
QString SimbologiaDeFuente(const QString &fuente);
// Nivel de corrección de QR de un texto de la forma ("ecL", "L", "2", ...); 0 si no se reconoce
int NivelQr(const QString &texto);
// Datos de GS1-128 con los identificadores de aplicación entre corchetes; vacío si no se pueden partir
QString IdentificadoresGs1(const QString &datos);

// Codifica 'datos'. altoBarras: alto de las barras en módulos (0 = el de zint).
SimboloBarras CodificaBarras(const QString &tipoBarras, const QString &datos, bool muestraTexto, bool verificador,
                             double altoBarras = 0);
SimboloBarras CodificaBarras(const QString &tipoBarras, const QString &datos, const OpcionesCodigo &op, double altoBarras = 0);

// Dibuja el código dentro de 'destino' (coordenadas del pintor). Los lineales llenan el
// rectángulo; los bidimensionales quedan cuadrados y centrados.
void DibujaBarras(QPainter &p, const SimboloBarras &s, const QRectF &destino, const QString &fuente,
                  AlineaH alinea = AlineaH::Centro);

// Dibuja el código con su ancho natural (módulos por 'zoom'), anclado en 'destino' según la
// alineación y con las barras del alto de 'destino'. Los bidimensionales quedan cuadrados y
// centrados. EAN y UPC llevan su texto en la disposición estándar; los demás, debajo y sin los
// asteriscos de Code 39. Con datos que la simbología no admite devuelve false y el motivo.
bool DibujaCodigo(QPainter &p, const QString &tipoBarras, const QString &datos, const OpcionesCodigo &op,
                  const QRectF &destino, const QFont &fuente, QString *error = nullptr);
// Marca de un código que no se pudo dibujar: caja tachada con los datos
void MarcaCodigoInvalido(QPainter &p, const QRectF &destino, const QString &datos, const QFont &fuente);
